// Comments, documentation and textual representations: the annotating elements whose body is a
// REGULAR_COMMENT. They are the same in both grammars.

const { commaList } = require('./helpers.js');

const annotationRules = {
  _Locale: $ => seq('locale', field('locale', $.STRING_VALUE)),

  // An annotated element named after "about".
  _AboutAnnotation: $ => field('target', $.ElementReference),

  Comment: $ => choice(
    seq(
      'comment',
      optional($._Identification),
      optional(seq('about', commaList($, field('about', alias($._AboutAnnotation, $.Annotation))))),
      optional($._Locale),
      field('body', $.REGULAR_COMMENT),
    ),
    seq(optional($._Locale), field('body', $.REGULAR_COMMENT)),
  ),

  Documentation: $ => seq(
    'doc',
    optional($._Identification),
    optional($._Locale),
    field('body', $.REGULAR_COMMENT),
  ),

  TextualRepresentation: $ => seq(
    optional(seq('rep', optional($._Identification))),
    'language',
    field('language', $.STRING_VALUE),
    field('body', $.REGULAR_COMMENT),
  ),
};

module.exports = { annotationRules };

// Names, identifications, qualified-name references and the enumeration-value nodes.

// References renamed by what they must resolve to; all have the shape of ElementReference.
const typeReference = $ => alias($.ElementReference, $.TypeReference);
const featureReference = $ => alias($.ElementReference, $.FeatureReference);
const classifierReference = $ => alias($.ElementReference, $.ClassifierReference);

const nameRules = {
  // The short name is the one written between "<" and ">". At least one of the two names is present
  // so that the rule never matches the empty string; callers make it optional.
  _Identification: $ => choice(
    seq('<', field('declaredShortName', $.NAME), '>', optional(field('declaredName', $.NAME))),
    field('declaredName', $.NAME),
  ),

  // A qualified name. The aliases ClassifierReference, FeatureReference, MembershipReference,
  // NamespaceReference and TypeReference rename this rule where the reference must resolve to
  // that kind of element. A trailing "::" is kept as an UNEXPECTED child.
  ElementReference: $ => seq(
    optional(seq(field('isGlobal', '$'), '::')),
    field('parts', $.NAME),
    repeat(seq('::', field('parts', $.NAME))),
    optional(alias('::', $.UNEXPECTED)),
  ),

  // The metaclass of a metadata feature; its trailing "::" belongs to the enclosing typing.
  MetaclassReference: $ => seq(
    optional(seq(field('isGlobal', '$'), '::')),
    field('parts', $.NAME),
    repeat(seq('::', field('parts', $.NAME))),
  ),

  VisibilityKind: _ => choice('private', 'protected', 'public'),
  FeatureDirectionKind: _ => choice('in', 'inout', 'out'),

  // One segment of a feature chain.
  FeatureChaining: $ => field('target', featureReference($)),

  // Two or more segments joined by ".", each a FeatureChaining in typeRelationships of the
  // enclosing feature.
  _FeatureChain: $ => seq(
    field('typeRelationships', $.FeatureChaining),
    repeat1(seq('.', field('typeRelationships', $.FeatureChaining))),
  ),

  // A feature chain written in a declaration, where a trailing "." is kept as UNEXPECTED.
  _OwnedFeatureChain: $ => choice(
    seq($._FeatureChain, optional(alias('.', $.UNEXPECTED))),
    seq(field('typeRelationships', $.FeatureChaining), alias('.', $.UNEXPECTED)),
  ),
};

module.exports = { nameRules, typeReference, featureReference, classifierReference };

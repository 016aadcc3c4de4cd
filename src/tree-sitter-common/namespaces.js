// Memberships, imports, relationship bodies, feature values and multiplicity bounds, whose shape is
// the same in both grammars. A grammar using these rules defines `_RelationshipOwnedElement` (what
// may stand in the braces of a relationship body) and `_OwnedExpression` comes from expressions.js.

const nsRules = {
  _MemberPrefix: $ => field('visibility', $.VisibilityKind),

  _RelationshipBody: $ => choice(';', seq('{', repeat(field('children', $._RelationshipOwnedElement)), '}')),

  // "alias" name "for" reference: a Membership whose target is the aliased element.
  Membership: $ => seq(
    optional($._MemberPrefix),
    'alias',
    optional(seq('<', field('declaredShortName', $.NAME), '>')),
    optional(field('declaredName', $.NAME)),
    'for',
    field('target', $.ElementReference),
    $._RelationshipBody,
  ),

  _ImportPrefix: $ => seq(optional($._MemberPrefix), 'import', optional(field('importsAll', 'all'))),
  _RecursiveMarker: $ => seq('::', field('isRecursive', '**')),

  _MembershipImportDeclaration: $ => seq(
    field('target', alias($.ElementReference, $.MembershipReference)),
    optional($._RecursiveMarker),
  ),
  _NamespaceImportDeclaration: $ => seq(
    field('target', alias($.ElementReference, $.NamespaceReference)),
    '::', '*',
    optional($._RecursiveMarker),
  ),

  MembershipImport: $ => seq($._ImportPrefix, $._MembershipImportDeclaration, $._RelationshipBody),

  // A filtered import is a NamespaceImport of a Package that holds the import itself and the
  // bracketed filter conditions.
  NamespaceImport: $ => seq(
    $._ImportPrefix,
    choice($._NamespaceImportDeclaration, field('target', alias($._FilterPackage, $.Package))),
    $._RelationshipBody,
  ),

  _FilterPackage: $ => seq(
    field('children', choice(
      alias($._MembershipImportDeclaration, $.MembershipImport),
      alias($._NamespaceImportDeclaration, $.NamespaceImport),
    )),
    repeat1(field('children', alias($._FilterPackageMember, $.ElementFilterMembership))),
  ),
  _FilterPackageMember: $ => seq('[', field('target', $._OwnedExpression), ']'),

  ElementFilterMembership: $ => seq(optional($._MemberPrefix), 'filter', field('target', $._OwnedExpression), ';'),

  // "=" gives a plain value, ":=" an initial one, and "default" before either a default.
  FeatureValue: $ => seq(
    choice(
      '=',
      field('isInitial', ':='),
      seq(field('isDefault', 'default'), optional(choice('=', field('isInitial', ':=')))),
    ),
    field('target', $._OwnedExpression),
  ),
  _ValuePart: $ => field('value', $.FeatureValue),

  // The bracketed bounds of a multiplicity: one range expression ("[1..*]") or a single bound.
  _MultiplicityBounds: $ => seq('[', field('range', alias($._MultiplicityExpressionMember, $.OwningMembership)), ']'),
  _MultiplicityExpressionMember: $ => field('target', $._OwnedExpression),
  _OwnedMultiplicityMember: $ => field('target', alias($._MultiplicityBounds, $.MultiplicityRange)),
  _OwnedMultiplicity: $ => field('multiplicity', alias($._OwnedMultiplicityMember, $.OwningMembership)),
};

module.exports = { nsRules };

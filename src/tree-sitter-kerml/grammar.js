// The KerML textual notation. Node types are KerML metaclass names and field names are metaclass
// properties or the shared groupings (children, heritage, typeRelationships, prefixes), so the
// model builder maps nodes and fields by name. Hidden rules carry the production names of the
// notation's grammar.

const common = require('../tree-sitter-common/index.js');

const { commaList, typeReference, featureReference, classifierReference } = common;

// Every keyword, in token order; all of them are reserved.
const KEYWORDS = common.checkKeywords([
  'dependency', 'from', 'to', 'locale', 'comment', 'about', 'doc', 'rep', 'language', 'private',
  'protected', 'public', 'alias', 'for', 'import', 'all', 'abstract', 'in', 'inout', 'out', 'derived',
  'end', 'ordered', 'nonunique', 'if', 'else', 'implies', 'or', 'and', 'xor', 'not', 'hastype',
  'istype', 'as', 'meta', 'null', 'metadata', 'new', 'true', 'false', 'default', 'specializes',
  'subsets', 'references', 'crosses', 'redefines', 'typed', 'by', 'conjugates', 'namespace', 'type',
  'disjoint', 'unions', 'intersects', 'differences', 'specialization', 'subtype', 'conjugation',
  'conjugate', 'disjoining', 'member', 'classifier', 'subclassifier', 'var', 'const', 'composite',
  'portion', 'feature', 'chains', 'inverse', 'of', 'featured', 'typing', 'subset', 'redefinition',
  'inverting', 'featuring', 'datatype', 'class', 'struct', 'assoc', 'connector', 'binding',
  'succession', 'first', 'then', 'behavior', 'step', 'function', 'return', 'expr', 'predicate',
  'bool', 'inv', 'interaction', 'flow', 'multiplicity', 'metaclass', 'standard', 'library',
  'package', 'filter',
]);

// A relationship operator with nothing after it is kept as one UNEXPECTED node. Its low precedence
// makes the parser read on whenever what follows can complete the relationship.
const unexpected = ($, ...operators) => prec(-1, choice(...operators.map(op => alias(op, $.UNEXPECTED))));

// "#" metadata written before a declaration.
const prefixes = $ => repeat(field('prefixes', alias($._PrefixMetadataMember, $.OwningMembership)));

const typePrefix = $ => seq(optional(field('isAbstract', 'abstract')), prefixes($));

// A sequence of optional items of which at least one is present, in order. Tree-sitter rules may
// not match the empty string, so an all-optional prefix is written as this and made optional.
const nonEmptySeq = (...items) => choice(...items.map((item, i) => seq(item, ...items.slice(i + 1).map(optional))));

// The flags before a feature kind's keyword: the end flags with an optional crossing feature, or
// the basic flags.
const featurePrefix = $ => optional(choice(
  seq($._EndFeatureFlags, optional(field('crossingFeature', alias($._OwnedCrossFeatureMember, $.OwningMembership)))),
  $._BasicFeaturePrefix,
));

const typeDeclarationParts = $ => [
  optional(field('isSufficient', 'all')),
  optional($._Identification),
  optional($._OwnedMultiplicity),
];

// A classifier-like declaration introduced by the given keywords.
const classifier = ($, ...words) => seq(typePrefix($), ...words, $._ClassifierTail);

// The end of a connector, binding or succession.
const connectorEnd = $ => field('ends', $.EndFeatureMembership);
const flowEnd = $ => field('ends', alias($._FlowEndMember, $.EndFeatureMembership));

// The declaration of a flow: optionally named, with a payload after "of" and its ends.
const flowDeclaration = $ => choice(
  seq(
    optional($._FeatureDeclaration),
    optional($._ValuePart),
    optional(seq('of', field('payload', alias($._PayloadFeatureMember, $.FeatureMembership)))),
    optional(seq('from', flowEnd($), 'to', flowEnd($))),
  ),
  seq(optional(field('isSufficient', 'all')), flowEnd($), 'to', flowEnd($)),
);

module.exports = grammar({
  name: 'kerml',

  word: common.word,
  extras: common.extras,
  reserved: common.reservedWords(KEYWORDS),

  inline: $ => [
    ...common.inline($),
    $._OwnedMultiplicity,
    $._NamespaceBodyElement,
    $._MemberElement,
    $._NonFeatureElement,
    $._FeatureElement,
    $._TypeBodyElement,
    $._RelationshipOwnedElement,
    $._GeneralType,
    $._SpecializationPart,
    $._ConjugationPart,
    $._TypeRelationshipPart,
    $._SuperclassingPart,
    $._ClassifierConjugationPart,
    $._FeatureSpecialization,
    $._FeatureConjugationPart,
    $._FeatureRelationshipPart,
    $._ChainingPart,
    $._InvertingPart,
    $._TypeFeaturingPart,
    $._MultiplicityPart,
    // The tails of features, functions and classifiers: inlined, each saves a reduction per declaration.
    $._FeatureTail,
    $._FeatureDeclaredTail,
    $._FunctionTail,
    $._FunctionBody,
    $._ClassifierTail,
  ],

  conflicts: $ => [
    ...common.conflicts($),
    // "#M" before a dependency annotates it; before other members it is an owned prefix.
    [$._PrefixMetadataMember, $._PrefixMetadataAnnotation],
    // "connector a ::> b" names the connector or the end that follows.
    [$._Identification, $._ConnectorEnd],
    // In a flow end "a.b.c" every segment but the last is the reference subsetting; "a." may also
    // end the flow end with a surplus ".".
    [$.FeatureChaining, $._GeneralFeature, $._FlowFeatureRedefinition],
    [$._OwnedFeatureChain],
    // In a body that may end with a result expression, "x" starts a feature declaration or the expression.
    [$._Identification, $.ElementReference],
    // "@T" in such a body is metadata or a classification of the result.
    [$.ElementReference, $.MetaclassReference],
    // "abstract #M" starts a type or a feature, which the keyword after the metadata tells.
    [$.Type, $.Classifier, $.DataType, $.Class, $.Structure, $.Association, $.AssociationStructure,
      $.Behavior, $.Interaction, $.Metaclass, $.Function, $.Predicate, $._BasicFeaturePrefix],
  ],

  rules: {
    // The document: an unnamed namespace without keyword or braces.
    Namespace: $ => repeat(field('children', $._NamespaceBodyElement)),

    ...common.rules,

    _NamespaceBodyElement: $ => choice($.Membership, $.MembershipImport, $.NamespaceImport, $.OwningMembership),

    OwningMembership: $ => seq(optional($._MemberPrefix), field('target', choice($._MemberElement, $._FeatureElement))),

    _MemberElement: $ => choice($.Comment, $.Documentation, $.TextualRepresentation, $.MetadataFeature, $._NonFeatureElement),

    _NonFeatureElement: $ => choice(
      $.Dependency,
      alias($._NamespaceDeclaration, $.Namespace),
      $.Type,
      $.Classifier,
      $.DataType,
      $.Class,
      $.Structure,
      $.Metaclass,
      $.Association,
      $.AssociationStructure,
      $.Interaction,
      $.Behavior,
      $.Function,
      $.Predicate,
      $.Multiplicity,
      $.MultiplicityRange,
      $.Package,
      $.LibraryPackage,
      $.Specialization,
      $.Conjugation,
      $.Subclassification,
      $.Disjoining,
      $.FeatureInverting,
      $.FeatureTyping,
      $.Subsetting,
      $.Redefinition,
      $.TypeFeaturing,
    ),

    _FeatureElement: $ => choice(
      $.Feature,
      $.Step,
      $.Expression,
      $.BooleanExpression,
      $.Invariant,
      $.Connector,
      $.BindingConnector,
      $.Succession,
      $.Flow,
      $.SuccessionFlow,
    ),

    _RelationshipOwnedElement: $ => choice($._NonFeatureElement, $._FeatureElement, $.Annotation),

    // An annotating element owned by a relationship.
    Annotation: $ => field('source', choice($.Comment, $.Documentation, $.TextualRepresentation, $.MetadataFeature)),

    _PrefixMetadataMember: $ => field('target', alias($._PrefixMetadataFeature, $.MetadataFeature)),
    _PrefixMetadataAnnotation: $ => field('source', alias($._PrefixMetadataFeature, $.MetadataFeature)),
    _PrefixMetadataFeature: $ => seq('#', field('heritage', alias($._MetaclassTyping, $.FeatureTyping))),
    _MetaclassTyping: $ => seq(field('target', $.MetaclassReference), optional(field('target', alias('::', $.UNEXPECTED)))),

    // Namespaces and packages.
    _NamespaceDeclaration: $ => seq(prefixes($), 'namespace', $._NamespaceTail),
    _NamespaceTail: $ => seq(optional($._Identification), $._NamespaceBody),
    _NamespaceBody: $ => choice(';', seq('{', repeat(field('children', $._NamespaceBodyElement)), '}')),

    Package: $ => seq(prefixes($), 'package', $._PackageTail),
    LibraryPackage: $ => seq(optional(field('isStandard', 'standard')), 'library', prefixes($), 'package', $._PackageTail),
    _PackageTail: $ => seq(optional($._Identification), $._PackageBody),
    _PackageBody: $ => choice(
      ';',
      seq('{', repeat(field('children', choice($._NamespaceBodyElement, $.ElementFilterMembership))), '}'),
    ),

    // Types.
    Type: $ => seq(typePrefix($), 'type', $._TypeTail),
    // Everything after a declaration's keyword is one hidden rule, so that the states inside it are
    // shared by every place where the declaration may stand.
    _TypeTail: $ => seq(
      ...typeDeclarationParts($),
      repeat(choice($._SpecializationPart, $._ConjugationPart)),
      repeat($._TypeRelationshipPart),
      $._TypeBody,
    ),

    _SpecializationPart: $ => choice(
      seq(choice(':>', 'specializes'), commaList($, field('heritage', alias($._OwnedSpecialization, $.Specialization)))),
      unexpected($, ':>', 'specializes'),
    ),
    _OwnedSpecialization: $ => field('target', $._GeneralType),
    _GeneralType: $ => choice(typeReference($), alias($._OwnedFeatureChain, $.Feature)),
    _GeneralFeature: $ => choice(featureReference($), alias($._OwnedFeatureChain, $.Feature)),

    _ConjugationPart: $ => choice(
      seq(choice('~', 'conjugates'), field('heritage', alias($._OwnedConjugation, $.Conjugation))),
      unexpected($, '~', 'conjugates'),
    ),
    _OwnedConjugation: $ => field('target', $._GeneralType),

    _TypeRelationshipPart: $ => choice(
      seq('disjoint', 'from', commaList($, field('typeRelationships', alias($._OwnedDisjoining, $.Disjoining)))),
      seq('unions', commaList($, field('typeRelationships', $.Unioning))),
      seq('intersects', commaList($, field('typeRelationships', $.Intersecting))),
      seq('differences', commaList($, field('typeRelationships', $.Differencing))),
      unexpected($, 'disjoint', 'unions', 'intersects', 'differences'),
    ),
    _OwnedDisjoining: $ => field('target', $._GeneralType),
    Unioning: $ => field('target', $._GeneralType),
    Intersecting: $ => field('target', $._GeneralType),
    Differencing: $ => field('target', $._GeneralType),

    _TypeBody: $ => choice(';', seq('{', repeat(field('children', $._TypeBodyElement)), '}')),
    _TypeBodyElement: $ => choice(
      alias($._NonFeatureMember, $.OwningMembership),
      alias($._TypeFeatureMember, $.OwningMembership),
      $.FeatureMembership,
      $.Membership,
      $.MembershipImport,
      $.NamespaceImport,
    ),
    _NonFeatureMember: $ => seq(optional($._MemberPrefix), field('target', $._MemberElement)),
    _TypeFeatureMember: $ => seq(optional($._MemberPrefix), 'member', field('target', $._FeatureElement)),
    FeatureMembership: $ => seq(optional($._MemberPrefix), field('target', $._FeatureElement)),

    // Classifiers.
    Classifier: $ => classifier($, 'classifier'),
    DataType: $ => classifier($, 'datatype'),
    Class: $ => classifier($, 'class'),
    Structure: $ => classifier($, 'struct'),
    Association: $ => classifier($, 'assoc'),
    AssociationStructure: $ => classifier($, 'assoc', 'struct'),
    Behavior: $ => classifier($, 'behavior'),
    Interaction: $ => classifier($, 'interaction'),
    Metaclass: $ => classifier($, 'metaclass'),
    Function: $ => seq(typePrefix($), 'function', $._FunctionTail),
    Predicate: $ => seq(typePrefix($), 'predicate', $._FunctionTail),
    _ClassifierTail: $ => seq($._ClassifierDeclaration, $._TypeBody),
    _FunctionTail: $ => seq($._ClassifierDeclaration, $._FunctionBody),
    _ClassifierDeclaration: $ => nonEmptySeq(
      field('isSufficient', 'all'),
      $._Identification,
      $._OwnedMultiplicity,
      choice($._SuperclassingPart, $._ClassifierConjugationPart),
      repeat1($._TypeRelationshipPart),
    ),

    _SuperclassingPart: $ => choice(
      seq(choice(':>', 'specializes'), commaList($, field('heritage', alias($._OwnedSubclassification, $.Subclassification)))),
      unexpected($, ':>', 'specializes'),
    ),
    _OwnedSubclassification: $ => field('target', classifierReference($)),
    _ClassifierConjugationPart: $ => choice(
      seq(choice('~', 'conjugates'), field('heritage', alias($._ClassifierOwnedConjugation, $.Conjugation))),
      unexpected($, '~', 'conjugates'),
    ),
    _ClassifierOwnedConjugation: $ => field('target', classifierReference($)),

    // A body of members that may end with the result expression.
    _FunctionBody: $ => choice(';', seq('{', optional($._FunctionBodyPart), '}')),
    _FunctionBodyPart: $ => choice(
      seq(
        repeat1(field('children', choice($._TypeBodyElement, $.ReturnParameterMembership))),
        optional(field('result', $.ResultExpressionMembership)),
      ),
      field('result', $.ResultExpressionMembership),
    ),
    ReturnParameterMembership: $ => seq(optional($._MemberPrefix), 'return', field('target', $._FeatureElement)),
    ResultExpressionMembership: $ => seq(optional($._MemberPrefix), field('target', $._OwnedExpression)),

    // Features.
    _OwnedCrossFeatureMember: $ => field('target', alias($._OwnedCrossFeature, $.Feature)),
    _OwnedCrossFeature: $ => seq(optional($._BasicFeaturePrefix), $._FeatureDeclaration),
    _EndFeatureFlags: $ => seq(optional(field('isConstant', 'const')), field('isEnd', 'end')),
    _BasicFeaturePrefix: $ => nonEmptySeq(
      field('direction', $.FeatureDirectionKind),
      field('isDerived', 'derived'),
      field('isAbstract', 'abstract'),
      choice(field('isComposite', 'composite'), field('isPortion', 'portion')),
      choice(field('isVariable', 'var'), field('isConstant', 'const')),
    ),

    // The crossing feature of an end feature is only written where a keyword follows it.
    Feature: $ => choice(
      seq(featurePrefix($), prefixes($), 'feature', $._FeatureTail),
      seq(featurePrefix($), repeat1(field('prefixes', alias($._PrefixMetadataMember, $.OwningMembership))), $._FeatureTail),
      seq(optional(choice($._EndFeatureFlags, $._BasicFeaturePrefix)), $._FeatureDeclaredTail),
    ),
    _FeatureTail: $ => seq(optional($._FeatureDeclaration), optional($._ValuePart), $._TypeBody),
    _FeatureDeclaredTail: $ => seq($._FeatureDeclaration, optional($._ValuePart), $._TypeBody),
    _ExpressionTail: $ => seq(optional($._FeatureDeclaration), optional($._ValuePart), $._FunctionBody),

    _FeatureDeclaration: $ => seq(
      optional(field('isSufficient', 'all')),
      choice(
        seq($._Identification, optional(choice($._FeatureSpecializationPart, $._FeatureConjugationPart)), repeat($._FeatureRelationshipPart)),
        seq(choice($._FeatureSpecializationPart, $._FeatureConjugationPart), repeat($._FeatureRelationshipPart)),
        repeat1($._FeatureRelationshipPart),
      ),
    ),

    _FeatureConjugationPart: $ => seq(choice('~', 'conjugates'), field('heritage', alias($._FeatureOwnedConjugation, $.Conjugation))),
    _FeatureOwnedConjugation: $ => field('target', $._GeneralFeature),

    _FeatureRelationshipPart: $ => choice($._TypeRelationshipPart, $._ChainingPart, $._InvertingPart, $._TypeFeaturingPart),
    // A trailing "." after the chain is kept as UNEXPECTED, as in the other places where chains stand.
    _ChainingPart: $ => seq('chains', choice(field('typeRelationships', $.FeatureChaining), $._OwnedFeatureChain)),
    _InvertingPart: $ => seq('inverse', 'of', field('typeRelationships', alias($._OwnedFeatureInverting, $.FeatureInverting))),
    _OwnedFeatureInverting: $ => field('target', $._GeneralFeature),
    _TypeFeaturingPart: $ => seq('featured', 'by', commaList($, field('typeRelationships', alias($._OwnedTypeFeaturing, $.TypeFeaturing)))),
    _OwnedTypeFeaturing: $ => field('target', typeReference($)),

    _FeatureSpecializationPart: $ => choice(
      seq($._FeatureSpecialization, repeat($._FeatureSpecialization), optional(seq($._MultiplicityPart, repeat($._FeatureSpecialization)))),
      seq($._MultiplicityPart, repeat($._FeatureSpecialization)),
    ),
    _MultiplicityPart: $ => choice(
      $._OwnedMultiplicity,
      seq(
        optional($._OwnedMultiplicity),
        choice(
          seq(field('isOrdered', 'ordered'), optional(field('isNonunique', 'nonunique'))),
          seq(field('isNonunique', 'nonunique'), optional(field('isOrdered', 'ordered'))),
        ),
      ),
    ),

    _TypedBy: _ => seq('typed', 'by'),

    _FeatureSpecialization: $ => choice(
      seq(choice(':', $._TypedBy), commaList($, field('heritage', alias($._OwnedFeatureTyping, $.FeatureTyping)))),
      seq(choice(':>', 'subsets'), commaList($, field('heritage', alias($._OwnedSubsetting, $.Subsetting)))),
      seq(choice('::>', 'references'), field('heritage', $.ReferenceSubsetting), optional(alias(',', $.UNEXPECTED))),
      seq(choice('=>', 'crosses'), field('heritage', $.CrossSubsetting), optional(alias(',', $.UNEXPECTED))),
      seq(choice(':>>', 'redefines'), commaList($, field('heritage', alias($._OwnedRedefinition, $.Redefinition)))),
      unexpected($, ':', $._TypedBy, ':>', 'subsets', '::>', 'references', '=>', 'crosses', ':>>', 'redefines'),
    ),
    _OwnedFeatureTyping: $ => field('target', $._GeneralType),
    _OwnedSubsetting: $ => field('target', $._GeneralFeature),
    _OwnedRedefinition: $ => field('target', $._GeneralFeature),
    ReferenceSubsetting: $ => field('target', $._GeneralFeature),
    CrossSubsetting: $ => field('target', $._GeneralFeature),

    Step: $ => seq(featurePrefix($), 'step', $._FeatureTail),
    Expression: $ => seq(featurePrefix($), 'expr', $._ExpressionTail),
    BooleanExpression: $ => seq(featurePrefix($), 'bool', $._ExpressionTail),
    Invariant: $ => seq(featurePrefix($), 'inv', optional(choice('true', field('isNegated', 'false'))), $._ExpressionTail),

    // Connectors list their ends in `ends`.
    Connector: $ => seq(featurePrefix($), 'connector', $._ConnectorTail),
    _ConnectorTail: $ => seq(
      choice(
        seq(optional($._FeatureDeclaration), optional($._ValuePart)),
        $._BinaryConnectorDeclaration,
        $._NaryConnectorDeclaration,
      ),
      $._TypeBody,
    ),
    _BinaryConnectorDeclaration: $ => seq(
      optional(choice(seq(optional($._FeatureDeclaration), 'from'), seq(field('isSufficient', 'all'), optional('from')))),
      connectorEnd($),
      'to',
      connectorEnd($),
    ),
    _NaryConnectorDeclaration: $ => seq(
      optional($._FeatureDeclaration),
      '(',
      connectorEnd($),
      ',',
      commaList($, connectorEnd($)),
      ')',
    ),
    EndFeatureMembership: $ => field('target', alias($._ConnectorEnd, $.Feature)),
    _ConnectorEnd: $ => seq(
      optional(field('crossingFeature', alias($._OwnedCrossMultiplicityMember, $.OwningMembership))),
      optional(seq(field('declaredName', $.NAME), choice('::>', 'references'))),
      field('heritage', $.ReferenceSubsetting),
    ),
    _OwnedCrossMultiplicityMember: $ => field('target', alias($._OwnedCrossMultiplicity, $.Feature)),
    _OwnedCrossMultiplicity: $ => $._OwnedMultiplicity,

    BindingConnector: $ => seq(featurePrefix($), 'binding', $._BindingConnectorTail),
    _BindingConnectorTail: $ => seq(
      choice(
        seq($._FeatureDeclaration, optional(seq('of', connectorEnd($), '=', connectorEnd($)))),
        seq(field('isSufficient', 'all'), optional(seq(optional('of'), connectorEnd($), '=', connectorEnd($)))),
        seq(optional('of'), connectorEnd($), '=', connectorEnd($)),
        blank(),
      ),
      $._TypeBody,
    ),

    Succession: $ => seq(featurePrefix($), 'succession', $._SuccessionTail),
    _SuccessionTail: $ => seq(
      choice(
        seq($._FeatureDeclaration, optional(seq('first', connectorEnd($), 'then', connectorEnd($)))),
        seq(field('isSufficient', 'all'), optional(seq(optional('first'), connectorEnd($), 'then', connectorEnd($)))),
        seq(optional('first'), connectorEnd($), 'then', connectorEnd($)),
        blank(),
      ),
      $._TypeBody,
    ),

    Flow: $ => seq(featurePrefix($), 'flow', $._FlowTail),
    SuccessionFlow: $ => seq(featurePrefix($), 'succession', 'flow', $._FlowTail),
    _FlowTail: $ => seq(flowDeclaration($), $._TypeBody),
    _PayloadFeatureMember: $ => field('target', $.PayloadFeature),
    PayloadFeature: $ => choice(
      seq($._Identification, $._FeatureSpecializationPart, optional($._ValuePart)),
      seq($._Identification, $._ValuePart),
      seq(field('heritage', alias($._OwnedFeatureTyping, $.FeatureTyping)), optional($._OwnedMultiplicity)),
      seq($._OwnedMultiplicity, optional(field('heritage', alias($._OwnedFeatureTyping, $.FeatureTyping)))),
    ),
    _FlowEndMember: $ => field('target', $.FlowEnd),
    // A flow end written as a chain: the last segment is the flow feature, the others its
    // reference subsetting.
    FlowEnd: $ => seq(
      optional(seq(field('heritage', $.ReferenceSubsetting), '.')),
      field('children', alias($._FlowFeatureMember, $.FeatureMembership)),
      optional(alias('.', $.UNEXPECTED)),
    ),
    _FlowFeatureMember: $ => field('target', alias($._FlowFeature, $.Feature)),
    _FlowFeature: $ => field('heritage', alias($._FlowFeatureRedefinition, $.Redefinition)),
    _FlowFeatureRedefinition: $ => field('target', featureReference($)),

    // Metadata.
    MetadataFeature: $ => seq(prefixes($), choice('@', 'metadata'), $._MetadataFeatureTail),
    _MetadataFeatureTail: $ => seq(
      optional(seq(optional($._Identification), choice(':', $._TypedBy))),
      field('heritage', alias($._MetaclassTyping, $.FeatureTyping)),
      optional(seq('about', commaList($, field('about', alias($._AboutAnnotation, $.Annotation))))),
      $._MetadataBody,
    ),
    _MetadataBody: $ => choice(';', seq('{', repeat(field('children', $._MetadataBodyElement)), '}')),
    _MetadataBodyElement: $ => choice(
      alias($._NonFeatureMember, $.OwningMembership),
      alias($._MetadataBodyFeatureMember, $.FeatureMembership),
      $.Membership,
      $.MembershipImport,
      $.NamespaceImport,
    ),
    _MetadataBodyFeatureMember: $ => field('target', alias($._MetadataBodyFeature, $.Feature)),
    _MetadataBodyFeature: $ => seq(
      optional('feature'),
      optional(choice(':>>', 'redefines')),
      field('heritage', alias($._OwnedRedefinition, $.Redefinition)),
      optional($._FeatureSpecializationPart),
      optional($._ValuePart),
      $._MetadataBody,
    ),

    // Multiplicities declared as members.
    Multiplicity: $ => seq(
      'multiplicity',
      optional($._Identification),
      choice(
        seq(choice(':>', 'subsets'), field('heritage', alias($._OwnedSubsetting, $.Subsetting))),
        unexpected($, ':>', 'subsets'),
      ),
      $._TypeBody,
    ),
    MultiplicityRange: $ => seq('multiplicity', optional($._Identification), $._MultiplicityBounds, $._TypeBody),

    // Relationships declared as members: the source is written first, the target after the operator.
    Dependency: $ => seq(
      repeat(field('prefixes', alias($._PrefixMetadataAnnotation, $.Annotation))),
      'dependency',
      $._DependencyTail,
    ),
    _DependencyTail: $ => seq(
      optional(seq(optional($._Identification), 'from')),
      commaList($, field('client', $.ElementReference)),
      'to',
      commaList($, field('supplier', $.ElementReference)),
      $._RelationshipBody,
    ),
    Specialization: $ => seq(
      optional(seq('specialization', optional($._Identification))),
      'subtype',
      field('source', $._GeneralType),
      choice(':>', 'specializes'),
      field('target', $._GeneralType),
      $._RelationshipBody,
    ),
    Conjugation: $ => seq(
      optional(seq('conjugation', optional($._Identification))),
      'conjugate',
      field('source', $._GeneralType),
      choice('~', 'conjugates'),
      field('target', $._GeneralType),
      $._RelationshipBody,
    ),
    Subclassification: $ => seq(
      optional(seq('specialization', optional($._Identification))),
      'subclassifier',
      field('source', classifierReference($)),
      choice(':>', 'specializes'),
      field('target', classifierReference($)),
      $._RelationshipBody,
    ),
    Disjoining: $ => seq(
      optional(seq('disjoining', optional($._Identification))),
      'disjoint',
      field('source', $._GeneralType),
      'from',
      field('target', $._GeneralType),
      $._RelationshipBody,
    ),
    FeatureTyping: $ => seq(
      optional(seq('specialization', optional($._Identification))),
      'typing',
      field('source', featureReference($)),
      choice(':', $._TypedBy),
      field('target', $._GeneralType),
      $._RelationshipBody,
    ),
    Subsetting: $ => seq(
      optional(seq('specialization', optional($._Identification))),
      'subset',
      field('source', $._GeneralFeature),
      choice(':>', 'subsets'),
      field('target', $._GeneralFeature),
      $._RelationshipBody,
    ),
    Redefinition: $ => seq(
      optional(seq('specialization', optional($._Identification))),
      'redefinition',
      field('source', $._GeneralFeature),
      choice(':>>', 'redefines'),
      field('target', $._GeneralFeature),
      $._RelationshipBody,
    ),
    FeatureInverting: $ => seq(
      optional(seq('inverting', optional($._Identification))),
      'inverse',
      field('source', $._GeneralFeature),
      'of',
      field('target', $._GeneralFeature),
      $._RelationshipBody,
    ),
    TypeFeaturing: $ => seq(
      'featuring',
      optional(seq($._Identification, 'of')),
      field('source', featureReference($)),
      'by',
      field('target', typeReference($)),
      $._RelationshipBody,
    ),
  },
});

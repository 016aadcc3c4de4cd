// SysML textual notation. Node types are SysML metaclass names and fields are property names (or the
// groupings children, heritage, prefixes, ends, messages), so the model builder maps the tree by name.
const common = require('../tree-sitter-common/index.js');

const { commaList } = common;

// Every keyword, in token order; all of them are reserved.
const KEYWORDS = common.checkKeywords([
  'dependency', 'from', 'to', 'locale', 'comment', 'about', 'doc', 'rep', 'language', 'private', 'protected',
  'public', 'alias', 'for', 'import', 'all', 'abstract', 'in', 'inout', 'out', 'derived', 'end', 'ordered',
  'nonunique', 'if', 'else', 'implies', 'or', 'and', 'xor', 'not', 'hastype', 'istype', 'as', 'meta', 'null',
  'metadata', 'new', 'true', 'false', 'default', 'specializes', 'subsets', 'references', 'crosses', 'redefines',
  'defined', 'by', 'standard', 'library', 'package', 'filter', 'variation', 'def', 'variant', 'constant', 'ref',
  'attribute', 'enum', 'occurrence', 'individual', 'timeslice', 'snapshot', 'event', 'then', 'item', 'part',
  'port', 'connection', 'connect', 'binding', 'bind', 'succession', 'first', 'flow', 'message', 'of',
  'interface', 'allocation', 'allocate', 'action', 'perform', 'merge', 'decide', 'join', 'fork', 'accept', 'via',
  'at', 'after', 'when', 'send', 'assign', 'terminate', 'while', 'loop', 'until', 'state', 'parallel', 'entry',
  'do', 'exit', 'exhibit', 'transition', 'calc', 'return', 'constraint', 'assert', 'requirement', 'subject',
  'assume', 'require', 'frame', 'concern', 'actor', 'stakeholder', 'satisfy', 'case', 'objective', 'analysis',
  'verification', 'verify', 'use', 'include', 'view', 'render', 'rendering', 'expose', 'viewpoint',
]);

// A relationship operator with nothing after it is kept as one UNEXPECTED node; its low precedence
// makes the parser read on whenever what follows can complete the relationship.
const unexpected = ($, rule) => prec(-1, alias(rule, $.UNEXPECTED));
const list1 = commaList;
const fieldAlias = (name, rule, node) => field(name, alias(rule, node));

// A sequence of optional items of which at least one is present, in order: tree-sitter rules may not
// match the empty string, so an all-optional prefix is written as this and made optional.
const nonEmptySeq = (...items) => choice(...items.map((item, i) => seq(item, ...items.slice(i + 1).map(optional))));

const vis = $ => optional(field('visibility', $.VisibilityKind));
const prefixMeta = $ => field('prefixes', alias($._PrefixMetadataMember, $.OwningMembership));
const refFlags = $ => [
  field('direction', $.FeatureDirectionKind),
  field('isDerived', 'derived'),
  choice(field('isAbstract', 'abstract'), field('isVariation', 'variation')),
  field('isConstant', 'constant'),
];
const metadataList = $ => optional($._PrefixMetadataList);

const identification = $ => optional($._Identification);
const usageDeclaration = $ => optional($._UsageDeclaration);
const valuePart = $ => optional($._ValuePart);
const children = rule => field('children', rule);

// A definition: its prefix, its keywords, "def", and the shared declaration with the given body.
const definition = (prefix, kinds, tail) => $ => seq(optional($[prefix]), ...kinds, 'def', $[tail]);

// A message: optionally declared, with its payload after "of" and its two events.
const MessageDeclaration = $ => choice(
  seq(usageDeclaration($), valuePart($), optional(seq('of', $._FlowPayloadFeatureMember)),
    optional(seq('from', field('messages', alias($._MessageEventMember, $.ParameterMembership)), 'to',
      field('messages', alias($._MessageEventMember, $.ParameterMembership))))),
  seq(field('messages', alias($._MessageEventMember, $.ParameterMembership)), 'to',
    field('messages', alias($._MessageEventMember, $.ParameterMembership))));

// A flow: optionally declared, with its payload after "of" and its two ends.
const FlowDeclaration = $ => choice(
  seq(usageDeclaration($), valuePart($), optional(seq('of', $._FlowPayloadFeatureMember)),
    optional(seq('from', field('ends', alias($._FlowEndMember, $.EndFeatureMembership)), 'to',
      field('ends', alias($._FlowEndMember, $.EndFeatureMembership))))),
  seq(field('ends', alias($._FlowEndMember, $.EndFeatureMembership)), 'to',
    field('ends', alias($._FlowEndMember, $.EndFeatureMembership))));

// The payload of a flow or accepted by an accept action: declared with a specialization, or only typed.
const payloadFeature = $ => choice(
  seq(identification($), $._FeatureSpecializationPart, valuePart($)),
  seq(field('heritage', $.FeatureTyping), optional($._OwnedMultiplicity)),
  seq($._OwnedMultiplicity, field('heritage', $.FeatureTyping)));

// The relationship operators of declarations. Each is inlined where it introduces its targets, which
// saves the parser a reduction per operator; written alone, the operator is one UNEXPECTED node
// around its token or tokens, so that form keeps a rule of its own.
const OPERATORS = {
  SPECIALIZES: $ => choice(':>', 'specializes'),
  DEFINED_BY: $ => choice(':', seq('defined', 'by')),
  SUBSETS: $ => choice(':>', 'subsets'),
  REFERENCES: $ => choice('::>', 'references'),
  CROSSES: $ => choice('=>', 'crosses'),
  REDEFINES: $ => choice(':>>', 'redefines'),
};
const operatorRules = Object.fromEntries(Object.entries(OPERATORS).flatMap(([name, rule]) =>
  [[`_${name}`, rule], [`_${name}_ALONE`, $ => prec(-1, rule($))]]));

module.exports = grammar({
  name: 'sysml',
  word: common.word,
  extras: common.extras,
  reserved: common.reservedWords(KEYWORDS),
  // Readings that one token of lookahead cannot tell apart; the parser explores both and keeps the one
  // that the following tokens allow.
  inline: $ => [
    ...common.inline($),
    $._PackageBodyElement,
    $._AnnotatingElement,
    $._Import,
    $._DefinitionElement,
    $._UsageElement,
    $._NonOccurrenceUsageElement,
    $._OccurrenceUsageElement,
    $._StructureUsageElement,
    $._BehaviorUsageElement,
    $._VariantUsageElement,
    $._DefinitionBodyItem,
    $._ActionBodyItem,
    $._RequirementBodyItem,
    $._CaseBodyItem,
    $._ActionNode,
    $._ActionTargetSuccession,
    $._StateActionUsage,
    $._EffectBehaviorUsage,
    $._Expose,
    $._SubclassificationPart,
    $._FeatureSpecialization,
    $._FeatureTyping,
    $._References,
    $._Crosses,
    $._FeatureOrChain,
    $._MultiplicityProperties,
    $._UnextendedUsagePrefix,
    $._FeatureChainMember,
    $._SenderReceiverPart,
    $._SPECIALIZES,
    $._DEFINED_BY,
    $._SUBSETS,
    $._REFERENCES,
    $._CROSSES,
    $._REDEFINES,
    // Hidden rules that wrap the declaration of a usage, its relationships and the tail of a reference
    // usage: inlined, they save reductions per declaration and the parse about 8% of its work.
    $._Typings,
    $._Subsettings,
    $._Redefinitions,
    $._ReferenceUsageTail,
    $._OwnedMultiplicity,
    $._UsageDeclaration,
  ],
  conflicts: $ => [
    ...common.conflicts($),
    // Prefix keywords and "#" metadata come before the keyword that tells a definition from a usage
    // ("abstract part def" and "abstract part"), and an occurrence usage from another usage.
    [$._BasicDefinitionPrefix, $._BasicUsagePrefix],
    [$._BasicDefinitionPrefix, $._MetadataDefinitionPrefix],
    [$._BasicDefinitionPrefix, $._MetadataDefinitionPrefix, $._BasicUsagePrefix],
    [$._BasicDefinitionPrefix, $._RefPrefix, $._BasicUsagePrefix],
    [$._BasicDefinitionPrefix, $._MetadataDefinitionPrefix, $._RefPrefix, $._BasicUsagePrefix],
    [$._RefPrefix, $._BasicUsagePrefix],
    [$._UsagePrefix, $._OccurrenceUsagePrefix],
    [$._DefinitionPrefix, $._UsagePrefix],
    [$._DefinitionPrefix, $._OccurrenceUsagePrefix],
    [$._OccurrenceDefinitionPrefix, $._OccurrenceUsagePrefix],
    [$._OccurrenceDefinitionPrefix, $._OccurrenceFlags],
    [$._OccurrenceDefinitionPrefix, $.OccurrenceDefinition, $._OccurrenceFlags],
    [$.EnumerationDefinition, $._UsagePrefix],
    [$.MetadataUsage, $._MetadataDefinitionPrefix],
    [$._PrefixMetadataAnnotation, $._PrefixMetadataMember],
    // After "end", a declaration may be the crossing feature or the end feature itself.
    [$._EndUsagePrefix],
    [$._OwnedCrossFeature],
    [$._UsageTail, $._OwnedCrossFeature],
    [$._EndUsagePrefix, $._DefaultInterfaceEnd],
    // "end ref x" is a reference end usage or starts a crossing feature flagged "ref".
    [$._BasicUsagePrefix, $._EndUsagePrefix],
    [$._Identification],
    [$._FeatureSpecializationPart],
    [$._MultiplicityPart],
    // A name is a declared name or the start of a reference until ":", "::>" or the like follows.
    [$._Identification, $.ElementReference],
    [$._Identification, $._InterfaceEnd],
    [$.ElementReference, $.MetaclassReference],
    // In a flow end "a.b.c" every segment but the last is the reference subsetting.
    // "a." may also end the flow end with a surplus ".".
    [$.FeatureChaining, $._FlowEndSubsetting, $._FlowFeatureRedefinition],
    [$._FeatureChain, $._OwnedFeatureChain],
    // "if" in an action body starts an if action or a guarded succession; "else" may continue it.
    [$._IfNode, $._GuardKind],
    [$._IfNode],
    // After an entry action "then x;" is a succession; elsewhere in a state body it is a transition.
    [$._StateBodyItem],
    // "terminate { ... }" terminates the value of a body expression or has an action body.
    [$._ExpressionBody, $._ActionBody],
    [$._ActionBody, $._CalculationBodyItem],
    // "send {" starts a payload written as a body expression or, without payload, the action body.
    [$._SendNodeDeclaration],
  ],

  rules: {
    Namespace: $ => repeat(children($._PackageBodyElement)),

    ...common.rules,
    ...operatorRules,

    // Packages
    _PackageBodyElement: $ => choice(
      $.OwningMembership,
      $.ElementFilterMembership,
      $.Membership,
      $._Import),
    OwningMembership: $ => seq(vis($), field('target', choice($._DefinitionElement, $._UsageElement))),
    _RelationshipOwnedElement: $ => $.Annotation,
    Annotation: $ => field('source', $._AnnotatingElement),
    _AnnotatingElement: $ => choice($.Comment, $.Documentation, $.TextualRepresentation, $.MetadataUsage),
    _PackageBody: $ => choice(';', seq('{', repeat(children($._PackageBodyElement)), '}')),
    Package: $ => seq(metadataList($), 'package', identification($), $._PackageBody),
    LibraryPackage: $ => seq(optional(field('isStandard', 'standard')), 'library', metadataList($),
      'package', identification($), $._PackageBody),

    _Import: $ => choice($.MembershipImport, $.NamespaceImport),

    _DefinitionElement: $ => choice(
      $.Package, $.LibraryPackage, $._AnnotatingElement, $.Dependency,
      $.AttributeDefinition, $.EnumerationDefinition, $.OccurrenceDefinition, $.ItemDefinition, $.PartDefinition,
      $.ConnectionDefinition, $.FlowDefinition, $.InterfaceDefinition, $.PortDefinition, $.ActionDefinition,
      $.CalculationDefinition, $.StateDefinition, $.ConstraintDefinition, $.RequirementDefinition,
      $.ConcernDefinition, $.CaseDefinition, $.AnalysisCaseDefinition, $.VerificationCaseDefinition,
      $.UseCaseDefinition, $.ViewDefinition, $.ViewpointDefinition, $.RenderingDefinition, $.MetadataDefinition,
      $.AllocationDefinition, $.Definition),
    _UsageElement: $ => choice($._NonOccurrenceUsageElement, $._OccurrenceUsageElement),

    // Dependencies
    Dependency: $ => seq(
      repeat(fieldAlias('prefixes', $._PrefixMetadataAnnotation, $.Annotation)),
      'dependency', optional(seq(identification($), 'from')),
      list1($, field('client', $.ElementReference)), 'to',
      list1($, field('supplier', $.ElementReference)),
      $._RelationshipBody),
    _PrefixMetadataAnnotation: $ => field('source', alias($._PrefixMetadataUsage, $.MetadataUsage)),
    _PrefixMetadataMember: $ => field('target', alias($._PrefixMetadataUsage, $.MetadataUsage)),
    _PrefixMetadataUsage: $ => seq('#', field('heritage', alias($._MetadataTyping, $.FeatureTyping))),
    _MetadataTyping: $ => seq(field('target', $.MetaclassReference), optional(fieldAlias('target', '::', $.UNEXPECTED))),

    // Metadata
    MetadataUsage: $ => seq(metadataList($), choice('@', 'metadata'),
      optional(seq(identification($), choice(':', seq('defined', 'by')))),
      field('heritage', alias($._MetadataTyping, $.FeatureTyping)),
      optional(seq('about', list1($, field('about', alias($._AboutAnnotation, $.Annotation))))),
      $._MetadataBody),
    _MetadataBody: $ => choice(';', seq('{', repeat(children(choice(
      alias($._DefinitionMember, $.OwningMembership),
      alias($._MetadataBodyUsageMember, $.FeatureMembership),
      $.Membership,
      $._Import))), '}')),
    _MetadataBodyUsageMember: $ => field('target', alias($._MetadataBodyUsage, $.ReferenceUsage)),
    _MetadataBodyUsage: $ => seq(optional(field('isReference', 'ref')), optional(choice(':>>', 'redefines')),
      field('heritage', $.Redefinition), optional($._FeatureSpecializationPart), valuePart($), $._MetadataBody),

    // Definitions
    _SubclassificationPart: $ => choice(
      seq($._SPECIALIZES, list1($, field('heritage', $.Subclassification))),
      unexpected($, $._SPECIALIZES_ALONE)),
    Subclassification: $ => fieldAlias('target', $.ElementReference, $.ClassifierReference),
    _DefinitionBody: $ => choice(';', seq('{', repeat($._DefinitionBodyItem), '}')),
    _DefinitionBodyItem: $ => choice(
      children(alias($._DefinitionMember, $.OwningMembership)),
      children($.VariantMembership),
      children($.FeatureMembership),
      children(alias($._OccurrenceUsageMember, $.FeatureMembership)),
      children($.Membership),
      children($._Import)),
    _DefinitionMember: $ => seq(vis($), field('target', $._DefinitionElement)),
    VariantMembership: $ => seq(vis($), 'variant', field('target', $._VariantUsageElement)),
    FeatureMembership: $ => seq(vis($), field('target', $._NonOccurrenceUsageElement)),
    _OccurrenceUsageMember: $ => seq(choice(vis($), seq('then', vis($))), field('target', $._OccurrenceUsageElement)),

    _PrefixMetadataList: $ => repeat1(prefixMeta($)),
    _BasicDefinitionPrefix: $ => choice(field('isAbstract', 'abstract'), field('isVariation', 'variation')),
    _DefinitionPrefix: $ => choice(seq($._BasicDefinitionPrefix, metadataList($)), $._PrefixMetadataList),
    _OccurrenceDefinitionPrefix: $ => nonEmptySeq($._BasicDefinitionPrefix, field('isIndividual', 'individual'), $._PrefixMetadataList),
    _MetadataDefinitionPrefix: $ => nonEmptySeq(field('isAbstract', 'abstract'), $._PrefixMetadataList),
    // Everything after a declaration's keywords is one hidden rule per body kind, so that its states are
    // shared by every place where the declaration may stand.
    _DefinitionTail: $ => seq(identification($), optional($._SubclassificationPart), $._DefinitionBody),
    _InterfaceDefinitionTail: $ => seq(identification($), optional($._SubclassificationPart), $._InterfaceBody),
    _ActionDefinitionTail: $ => seq(identification($), optional($._SubclassificationPart), $._ActionBody),
    _StateDefinitionTail: $ => seq(identification($), optional($._SubclassificationPart), $._StateBody),
    _CalculationDefinitionTail: $ => seq(identification($), optional($._SubclassificationPart), $._CalculationBody),
    _RequirementDefinitionTail: $ => seq(identification($), optional($._SubclassificationPart), $._RequirementBody),
    _CaseDefinitionTail: $ => seq(identification($), optional($._SubclassificationPart), $._CaseBody),
    _ViewDefinitionTail: $ => seq(identification($), optional($._SubclassificationPart), $._ViewDefinitionBody),
    Definition: $ => seq(optional($._BasicDefinitionPrefix), $._PrefixMetadataList, 'def', $._DefinitionTail),
    AttributeDefinition: definition('_DefinitionPrefix', ['attribute'], '_DefinitionTail'),
    EnumerationDefinition: $ => seq(metadataList($), 'enum', 'def', identification($),
      optional($._SubclassificationPart), $._EnumerationBody),
    _EnumerationBody: $ => choice(';', seq('{', repeat(children(choice(
      alias($._AnnotatingMember, $.OwningMembership),
      alias($._EnumerationUsageMember, $.VariantMembership)))), '}')),
    _AnnotatingMember: $ => field('target', $._AnnotatingElement),
    _EnumerationUsageMember: $ => seq(vis($), field('target', alias($._EnumeratedValue, $.EnumerationUsage))),
    // Prefix metadata before a value ("#M enum a;", "#M b;") is not in the textual BNF, but example models
    // write it; it annotates the value as it does any usage.
    _EnumeratedValue: $ => seq(metadataList($), optional('enum'), usageDeclaration($), valuePart($),
      $._DefinitionBody),
    OccurrenceDefinition: $ => choice(
      seq(optional($._OccurrenceDefinitionPrefix), 'occurrence', 'def', $._DefinitionTail),
      seq(optional($._BasicDefinitionPrefix), field('isIndividual', 'individual'), metadataList($), 'def', $._DefinitionTail)),
    ItemDefinition: definition('_OccurrenceDefinitionPrefix', ['item'], '_DefinitionTail'),
    PartDefinition: definition('_OccurrenceDefinitionPrefix', ['part'], '_DefinitionTail'),
    PortDefinition: definition('_DefinitionPrefix', ['port'], '_DefinitionTail'),
    ConnectionDefinition: definition('_OccurrenceDefinitionPrefix', ['connection'], '_DefinitionTail'),
    FlowDefinition: definition('_OccurrenceDefinitionPrefix', ['flow'], '_DefinitionTail'),
    InterfaceDefinition: definition('_OccurrenceDefinitionPrefix', ['interface'], '_InterfaceDefinitionTail'),
    AllocationDefinition: definition('_OccurrenceDefinitionPrefix', ['allocation'], '_DefinitionTail'),
    ActionDefinition: definition('_OccurrenceDefinitionPrefix', ['action'], '_ActionDefinitionTail'),
    StateDefinition: definition('_OccurrenceDefinitionPrefix', ['state'], '_StateDefinitionTail'),
    CalculationDefinition: definition('_OccurrenceDefinitionPrefix', ['calc'], '_CalculationDefinitionTail'),
    ConstraintDefinition: definition('_OccurrenceDefinitionPrefix', ['constraint'], '_CalculationDefinitionTail'),
    RequirementDefinition: definition('_OccurrenceDefinitionPrefix', ['requirement'], '_RequirementDefinitionTail'),
    ConcernDefinition: definition('_OccurrenceDefinitionPrefix', ['concern'], '_RequirementDefinitionTail'),
    CaseDefinition: definition('_OccurrenceDefinitionPrefix', ['case'], '_CaseDefinitionTail'),
    AnalysisCaseDefinition: definition('_OccurrenceDefinitionPrefix', ['analysis'], '_CaseDefinitionTail'),
    VerificationCaseDefinition: definition('_OccurrenceDefinitionPrefix', ['verification'], '_CaseDefinitionTail'),
    UseCaseDefinition: definition('_OccurrenceDefinitionPrefix', ['use', 'case'], '_CaseDefinitionTail'),
    ViewDefinition: definition('_OccurrenceDefinitionPrefix', ['view'], '_ViewDefinitionTail'),
    ViewpointDefinition: definition('_OccurrenceDefinitionPrefix', ['viewpoint'], '_RequirementDefinitionTail'),
    RenderingDefinition: definition('_OccurrenceDefinitionPrefix', ['rendering'], '_DefinitionTail'),
    MetadataDefinition: definition('_MetadataDefinitionPrefix', ['metadata'], '_DefinitionTail'),

    // Feature specialization: specializations around at most one multiplicity part.
    _FeatureSpecializationPart: $ => choice(
      seq($._FeatureSpecialization, repeat($._FeatureSpecialization), optional(seq($._MultiplicityPart, repeat($._FeatureSpecialization)))),
      seq($._MultiplicityPart, repeat($._FeatureSpecialization))),
    _FeatureSpecialization: $ => choice($._Typings, $._Subsettings, $._References, $._Crosses, $._Redefinitions),
    _Typings: $ => choice(seq($._DEFINED_BY, list1($, field('heritage', $._FeatureTyping))), unexpected($, $._DEFINED_BY_ALONE)),
    _FeatureTyping: $ => choice($.FeatureTyping, $.ConjugatedPortTyping),
    FeatureTyping: $ => field('target', choice(alias($.ElementReference, $.TypeReference), alias($._OwnedFeatureChain, $.Feature))),
    ConjugatedPortTyping: $ => seq('~', fieldAlias('target', $.ElementReference, $.ConjugatedPortDefinitionReference)),
    _Subsettings: $ => choice(seq($._SUBSETS, list1($, field('heritage', $.Subsetting))), unexpected($, $._SUBSETS_ALONE)),
    Subsetting: $ => field('target', $._FeatureOrChain),
    _References: $ => choice(seq($._REFERENCES, field('heritage', $.ReferenceSubsetting)), unexpected($, $._REFERENCES_ALONE)),
    ReferenceSubsetting: $ => field('target', $._FeatureOrChain),
    _Crosses: $ => choice(seq($._CROSSES, field('heritage', $.CrossSubsetting)), unexpected($, $._CROSSES_ALONE)),
    CrossSubsetting: $ => field('target', $._FeatureOrChain),
    _Redefinitions: $ => choice(seq($._REDEFINES, list1($, field('heritage', $.Redefinition))), unexpected($, $._REDEFINES_ALONE)),
    Redefinition: $ => field('target', $._FeatureOrChain),
    _FeatureOrChain: $ => choice(alias($.ElementReference, $.FeatureReference), alias($._OwnedFeatureChain, $.Feature)),

    _MultiplicityPart: $ => choice(seq($._OwnedMultiplicity, optional($._MultiplicityProperties)), $._MultiplicityProperties),
    _MultiplicityProperties: $ => prec.right(choice(
      seq(field('isOrdered', 'ordered'), optional(field('isNonunique', 'nonunique'))),
      seq(field('isNonunique', 'nonunique'), optional(field('isOrdered', 'ordered'))))),
    // The node type of the shared bracketed bounds, which reach the tree through an alias.
    MultiplicityRange: $ => $._MultiplicityBounds,

    // Usages
    _UsageCompletion: $ => seq(valuePart($), $._DefinitionBody),
    _NonOccurrenceUsageElement: $ => choice(
      $.ReferenceUsage, $.AttributeUsage, $.EnumerationUsage, $.BindingConnectorAsUsage, $.SuccessionAsUsage, $.Usage),
    _OccurrenceUsageElement: $ => choice($._StructureUsageElement, $._BehaviorUsageElement),
    _StructureUsageElement: $ => choice(
      $.OccurrenceUsage, $.EventOccurrenceUsage, $.ItemUsage, $.PartUsage, $.ViewUsage,
      $.RenderingUsage, $.PortUsage, $.ConnectionUsage, $.InterfaceUsage, $.AllocationUsage, $.FlowUsage,
      $.SuccessionFlowUsage),
    _BehaviorUsageElement: $ => choice(
      $.ActionUsage, $.CalculationUsage, $.StateUsage, $.ConstraintUsage, $.RequirementUsage, $.ConcernUsage,
      $.CaseUsage, $.AnalysisCaseUsage, $.VerificationCaseUsage, $.UseCaseUsage, $.ViewpointUsage,
      $.PerformActionUsage, $.ExhibitStateUsage, $.IncludeUseCaseUsage, $.AssertConstraintUsage,
      $.SatisfyRequirementUsage),
    _VariantUsageElement: $ => choice(
      alias($._VariantReference, $.ReferenceUsage), $.ReferenceUsage, $.AttributeUsage, $.EnumerationUsage,
      $.BindingConnectorAsUsage, $.SuccessionAsUsage, $._StructureUsageElement, $._BehaviorUsageElement),
    _VariantReference: $ => seq(field('heritage', $.ReferenceSubsetting), repeat($._FeatureSpecialization), $._DefinitionBody),

    _RefPrefix: $ => nonEmptySeq(...refFlags($)),
    _BasicUsagePrefix: $ => nonEmptySeq(...refFlags($), field('isReference', 'ref')),
    // A crossing feature is read only where no plain declaration fits.
    _EndUsagePrefix: $ => seq(field('isEnd', 'end'),
      optional(prec.dynamic(-1, field('crossingFeature', alias($._OwnedCrossFeatureMember, $.OwningMembership)))),
      optional(field('isReference', 'ref'))),
    _UnextendedUsagePrefix: $ => choice($._EndUsagePrefix, $._BasicUsagePrefix),
    _UsagePrefix: $ => choice(seq($._UnextendedUsagePrefix, metadataList($)), $._PrefixMetadataList),
    _OccurrenceFlags: $ => nonEmptySeq(field('isIndividual', 'individual'), field('portionKind', $.PortionKind)),
    _OccurrenceUsagePrefix: $ => choice(
      seq($._UnextendedUsagePrefix, optional($._OccurrenceFlags), metadataList($)),
      seq($._OccurrenceFlags, metadataList($)),
      $._PrefixMetadataList),
    _ControlNodePrefix: $ => choice(
      seq($._RefPrefix, optional($._OccurrenceFlags), metadataList($)),
      seq($._OccurrenceFlags, metadataList($)),
      $._PrefixMetadataList),
    _UsageDeclaration: $ => choice(seq($._Identification, optional($._FeatureSpecializationPart)), $._FeatureSpecializationPart),
    _UsageTail: $ => seq(usageDeclaration($), valuePart($), $._DefinitionBody),
    _ActionUsageTail: $ => seq(usageDeclaration($), valuePart($), $._ActionBody),
    _StateUsageTail: $ => seq(usageDeclaration($), valuePart($), $._StateBody),
    _CalculationUsageTail: $ => seq(usageDeclaration($), valuePart($), $._CalculationBody),
    _RequirementUsageTail: $ => seq(usageDeclaration($), valuePart($), $._RequirementBody),
    _CaseUsageTail: $ => seq(usageDeclaration($), valuePart($), $._CaseBody),
    _ViewUsageTail: $ => seq(usageDeclaration($), valuePart($), $._ViewBody),

    _OwnedCrossFeatureMember: $ => field('target', alias($._OwnedCrossFeature, $.ReferenceUsage)),
    // The crossing feature may carry the basic usage flags of its own ("end in x : T part p").
    _OwnedCrossFeature: $ => seq(optional($._BasicUsagePrefix),
      choice(seq($._Identification, optional($._FeatureSpecializationPart)), $._FeatureSpecializationPart)),

    Usage: $ => seq(optional($._UnextendedUsagePrefix), $._PrefixMetadataList, $._UsageTail),
    // A usage without kind keyword: "ref" alone, or no keyword at all as for a plain parameter.
    ReferenceUsage: $ => choice(seq($._UnextendedUsagePrefix, $._UsageTail), $._ReferenceUsageTail),
    // Without prefix a usage needs a declaration or a value: a bare body is not a member.
    _ReferenceUsageTail: $ => seq(choice(seq($._UsageDeclaration, valuePart($)), $._ValuePart), $._DefinitionBody),
    AttributeUsage: $ => seq(optional($._UsagePrefix), 'attribute', $._UsageTail),
    EnumerationUsage: $ => seq(optional($._UsagePrefix), 'enum', $._UsageTail),
    OccurrenceUsage: $ => choice(
      seq(optional($._OccurrenceUsagePrefix), 'occurrence', $._UsageTail),
      seq(optional($._UnextendedUsagePrefix), $._OccurrenceFlags, metadataList($), $._UsageTail)),
    PortionKind: $ => choice('snapshot', 'timeslice'),
    EventOccurrenceUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'event', choice(
      seq(field('heritage', $.ReferenceSubsetting), optional($._FeatureSpecializationPart)),
      seq('occurrence', usageDeclaration($))), $._UsageCompletion),
    ItemUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'item', $._UsageTail),
    PartUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'part', $._UsageTail),
    PortUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'port', $._UsageTail),
    ConnectionUsage: $ => seq(optional($._OccurrenceUsagePrefix), choice(
      seq('connection', usageDeclaration($), valuePart($), optional(seq('connect', $._ConnectorPart))),
      seq('connect', $._ConnectorPart)), $._DefinitionBody),
    _ConnectorPart: $ => choice(
      seq(field('ends', $.EndFeatureMembership), 'to',
        field('ends', $.EndFeatureMembership)),
      seq('(', field('ends', $.EndFeatureMembership), ',',
        list1($, field('ends', $.EndFeatureMembership)), ')')),
    EndFeatureMembership: $ => field('target', choice(alias($._ConnectorEnd, $.ReferenceUsage), $.Feature)),
    _ConnectorEnd: $ => seq(optional($._OwnedCrossMultiplicityMember), field('heritage', $.ReferenceSubsetting)),
    // A connection end written with a name and "::>" or "references".
    Feature: $ => seq(optional($._OwnedCrossMultiplicityMember), field('declaredName', $.NAME), $._REFERENCES,
      field('heritage', $.ReferenceSubsetting)),
    _OwnedCrossMultiplicityMember: $ => field('crossingFeature', alias($._OwnedCrossMultiplicity, $.OwningMembership)),
    // The multiplicity of a crossing feature is a Feature node of its own; an alias cannot rename the
    // inlined _OwnedMultiplicity, so the same shape is a rule of its own here.
    _OwnedCrossMultiplicity: $ => field('target', alias($._OwnedCrossMultiplicityFeature, $.Feature)),
    _OwnedCrossMultiplicityFeature: $ => field('multiplicity', alias($._OwnedMultiplicityMember, $.OwningMembership)),

    BindingConnectorAsUsage: $ => seq(optional($._UsagePrefix), optional(seq('binding', usageDeclaration($))),
      'bind', field('ends', $.EndFeatureMembership), '=',
      field('ends', $.EndFeatureMembership), $._DefinitionBody),
    SuccessionAsUsage: $ => seq(optional($._UsagePrefix), choice(
      seq('succession', usageDeclaration($), optional($._SuccessionEnds)),
      $._SuccessionEnds), $._DefinitionBody),
    _SuccessionEnds: $ => seq('first', field('ends', $.EndFeatureMembership), 'then', field('ends', $.EndFeatureMembership)),

    InterfaceUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'interface', choice(
      seq(usageDeclaration($), valuePart($), optional(seq('connect', $._InterfacePart))),
      $._InterfacePart), $._InterfaceBody),
    _InterfacePart: $ => choice(
      seq(field('ends', alias($._InterfaceEndMember, $.EndFeatureMembership)), 'to',
        field('ends', alias($._InterfaceEndMember, $.EndFeatureMembership))),
      seq('(', field('ends', alias($._InterfaceEndMember, $.EndFeatureMembership)), ',',
        list1($, field('ends', alias($._InterfaceEndMember, $.EndFeatureMembership))), ')')),
    _InterfaceEndMember: $ => field('target', alias($._InterfaceEnd, $.PortUsage)),
    _InterfaceEnd: $ => seq(optional($._OwnedCrossMultiplicityMember), optional(seq(field('declaredName', $.NAME), $._REFERENCES)),
      field('heritage', $.ReferenceSubsetting)),
    _InterfaceBody: $ => choice(';', seq('{', repeat(choice(
      $._DefinitionBodyItem,
      children(alias($._DefaultInterfaceEndMember, $.FeatureMembership)))), '}')),
    _DefaultInterfaceEndMember: $ => seq(vis($), field('target', alias($._DefaultInterfaceEnd, $.PortUsage))),
    _DefaultInterfaceEnd: $ => seq(field('isEnd', 'end'), $._UsageTail),

    AllocationUsage: $ => seq(optional($._OccurrenceUsagePrefix), choice(
      seq('allocation', usageDeclaration($), optional(seq('allocate', $._ConnectorPart))),
      seq('allocate', $._ConnectorPart)), $._DefinitionBody),

    FlowUsage: $ => seq(optional($._OccurrenceUsagePrefix), choice(
      seq('flow', FlowDeclaration($)),
      seq('message', MessageDeclaration($))), $._DefinitionBody),
    SuccessionFlowUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'succession', 'flow', FlowDeclaration($), $._DefinitionBody),
    _MessageEventMember: $ => field('target', alias($._MessageEvent, $.EventOccurrenceUsage)),
    _MessageEvent: $ => field('heritage', $.ReferenceSubsetting),
    _FlowPayloadFeatureMember: $ => field('payload', alias($._PayloadFeatureMember, $.FeatureMembership)),
    _PayloadFeatureMember: $ => field('target', $.PayloadFeature),
    PayloadFeature: $ => payloadFeature($),
    _PayloadFeatureContent: $ => payloadFeature($),
    _FlowEndMember: $ => field('target', $.FlowEnd),
    // A trailing "." after the flow feature is kept as UNEXPECTED.
    FlowEnd: $ => seq(optional(field('heritage', alias($._FlowEndSubsetting, $.ReferenceSubsetting))),
      children(alias($._FlowFeatureMember, $.FeatureMembership)), optional(alias('.', $.UNEXPECTED))),
    _FlowEndSubsetting: $ => seq(field('target', choice(alias($.ElementReference, $.FeatureReference),
      alias($._FeatureChain, $.Feature))), '.'),
    _FlowFeatureMember: $ => field('target', alias($._FlowFeature, $.ReferenceUsage)),
    _FlowFeature: $ => field('heritage', alias($._FlowFeatureRedefinition, $.Redefinition)),
    _FlowFeatureRedefinition: $ => fieldAlias('target', $.ElementReference, $.FeatureReference),

    ViewUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'view', $._ViewUsageTail),
    _ViewBody: $ => choice(';', seq('{', repeat(choice($._DefinitionBodyItem,
      children($.ElementFilterMembership),
      children($.ViewRenderingMembership),
      children($._Expose))), '}')),
    _ViewDefinitionBody: $ => choice(';', seq('{', repeat(choice($._DefinitionBodyItem,
      children($.ElementFilterMembership),
      children($.ViewRenderingMembership))), '}')),
    ViewRenderingMembership: $ => seq(vis($), 'render', field('target', alias($._ViewRenderingUsage, $.RenderingUsage))),
    _ViewRenderingUsage: $ => choice(
      seq(field('heritage', $.ReferenceSubsetting), optional($._FeatureSpecializationPart), $._DefinitionBody),
      seq(metadataList($), 'rendering', $._UsageTail),
      seq($._PrefixMetadataList, $._UsageTail)),
    _Expose: $ => choice($.MembershipExpose, $.NamespaceExpose),
    MembershipExpose: $ => seq(vis($), 'expose', $._MembershipImportDeclaration, $._RelationshipBody),
    NamespaceExpose: $ => seq(vis($), 'expose', choice($._NamespaceImportDeclaration,
      field('target', alias($._FilterPackage, $.Package))), $._RelationshipBody),
    ViewpointUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'viewpoint', $._RequirementUsageTail),
    RenderingUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'rendering', $._UsageTail),

    // Actions
    _ActionBody: $ => choice(';', seq('{', repeat($._ActionBodyItem), '}')),
    _ActionBodyItem: $ => choice(
      $._DefinitionBodyItem,
      children(alias($._InitialNodeMember, $.Membership)),
      children(alias($._ActionNodeMember, $.FeatureMembership)),
      children(alias($._ActionTargetSuccessionMember, $.FeatureMembership)),
      children(alias($._GuardedSuccessionMember, $.FeatureMembership))),
    _InitialNodeMember: $ => seq(vis($), field('isInitialNode', 'first'),
      fieldAlias('target', $.ElementReference, $.FeatureReference), $._RelationshipBody),
    _ActionNodeMember: $ => seq(choice(vis($), seq('then', vis($))), field('target', $._ActionNode)),
    _ActionTargetSuccessionMember: $ => seq(vis($), field('target', $._ActionTargetSuccession)),
    _GuardedSuccessionMember: $ => seq(vis($), field('target', alias($._GuardedSuccession, $.TransitionUsage))),

    ActionUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'action', $._ActionUsageTail),
    PerformActionUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'perform', $._PerformActionUsageDeclaration, $._ActionBody),
    _PerformActionUsageDeclaration: $ => seq(choice(
      seq(field('heritage', $.ReferenceSubsetting), optional($._FeatureSpecializationPart)),
      seq('action', usageDeclaration($))), valuePart($)),
    _ActionNode: $ => choice(
      $.MergeNode, $.DecisionNode, $.JoinNode, $.ForkNode,
      $.SendActionUsage, $.AcceptActionUsage, $.AssignmentActionUsage, $.TerminateActionUsage,
      $.IfActionUsage, $.WhileLoopActionUsage, $.ForLoopActionUsage),
    _ActionNodeUsageDeclaration: $ => seq('action', usageDeclaration($)),

    MergeNode: $ => seq(optional($._ControlNodePrefix), field('isComposite', 'merge'), usageDeclaration($), $._ActionBody),
    DecisionNode: $ => seq(optional($._ControlNodePrefix), field('isComposite', 'decide'), usageDeclaration($), $._ActionBody),
    JoinNode: $ => seq(optional($._ControlNodePrefix), field('isComposite', 'join'), usageDeclaration($), $._ActionBody),
    ForkNode: $ => seq(optional($._ControlNodePrefix), field('isComposite', 'fork'), usageDeclaration($), $._ActionBody),

    AcceptActionUsage: $ => seq(optional($._OccurrenceUsagePrefix), $._AcceptNodeDeclaration, $._ActionBody),
    _AcceptNodeDeclaration: $ => seq(optional($._ActionNodeUsageDeclaration), 'accept', $._AcceptParameterPart),
    _AcceptParameterPart: $ => seq(field('payload', alias($._PayloadParameterMember, $.ParameterMembership)),
      optional(seq('via', field('receiver', alias($._NodeParameterMember, $.ParameterMembership))))),
    _PayloadParameterMember: $ => field('target', alias($._PayloadParameter, $.ReferenceUsage)),
    _PayloadParameter: $ => choice(
      $._PayloadFeatureContent,
      seq(identification($), optional($._FeatureSpecializationPart), field('value', alias($._TriggerValue, $.FeatureValue)))),
    _TriggerValue: $ => field('target', $.TriggerInvocationExpression),
    TriggerInvocationExpression: $ => choice(
      seq(field('kind', alias($._TimeTriggerKind, $.TriggerKind)),
        field('children', alias($._OwnedExpressionArgumentMember, $.ParameterMembership))),
      seq(field('kind', alias($._ChangeTriggerKind, $.TriggerKind)),
        field('children', alias($._OwnedExpressionReferenceArgumentMember, $.ParameterMembership)))),
    // The enumerations below name every value; each place in the grammar aliases the hidden rule of the
    // values it allows, whose node keeps the keyword as its only child.
    TriggerKind: $ => choice('at', 'after', 'when'),
    _TimeTriggerKind: $ => choice('at', 'after'),
    _ChangeTriggerKind: $ => 'when',
    _NodeParameterMember: $ => field('target', alias($._NodeParameter, $.ReferenceUsage)),
    _NodeParameter: $ => field('value', alias($._FeatureBinding, $.FeatureValue)),
    _FeatureBinding: $ => field('target', $._OwnedExpression),

    SendActionUsage: $ => seq(optional($._OccurrenceUsagePrefix), $._SendNodeDeclaration, $._ActionBody),
    // The payload is optional: "send;" and "send { ... }" leave it to a redefinition in the body.
    _SendNodeDeclaration: $ => seq(optional($._ActionNodeUsageDeclaration), 'send',
      optional(field('payload', alias($._NodeParameterMember, $.ParameterMembership))),
      optional($._SenderReceiverPart)),
    _SenderReceiverPart: $ => choice(
      seq('via', field('sender', alias($._NodeParameterMember, $.ParameterMembership)),
        optional(seq('to', field('receiver', alias($._NodeParameterMember, $.ParameterMembership))))),
      seq('to', field('receiver', alias($._NodeParameterMember, $.ParameterMembership)))),

    AssignmentActionUsage: $ => seq(optional($._OccurrenceUsagePrefix), $._AssignmentNodeDeclaration, $._ActionBody),
    _AssignmentNodeDeclaration: $ => seq(optional($._ActionNodeUsageDeclaration), 'assign',
      optional(seq(field('target', alias($._AssignmentTargetMember, $.ParameterMembership)), '.')),
      field('targetMember', $._FeatureChainMember),
      ':=', field('assignedValue', alias($._NodeParameterMember, $.ParameterMembership))),
    // The target object of an assignment: a primary expression that is not itself a feature chain.
    _AssignmentTargetMember: $ => field('target', alias($._AssignmentTargetParameter, $.ReferenceUsage)),
    _AssignmentTargetParameter: $ => field('value', alias($._AssignmentTargetBinding, $.FeatureValue)),
    _AssignmentTargetBinding: $ => field('target', choice($.InvocationExpression, $.OperatorExpression, $._ParenthesizedExpression)),
    // A feature or feature chain named outside an expression (a transition source, an assigned
    // feature, a satisfaction subject); a trailing "." is kept as UNEXPECTED.
    _FeatureChainMember: $ => choice(
      alias($._FeatureReferenceMember, $.Membership),
      alias($._DeclaredFeatureChainMember, $.OwningMembership)),
    _DeclaredFeatureChainMember: $ => field('target', alias($._OwnedFeatureChain, $.Feature)),

    TerminateActionUsage: $ => seq(optional($._OccurrenceUsagePrefix), optional($._ActionNodeUsageDeclaration), 'terminate',
      optional(field('terminate', alias($._NodeParameterMember, $.ParameterMembership))), $._ActionBody),

    IfActionUsage: $ => seq(optional($._OccurrenceUsagePrefix), $._IfNode),
    _IfNode: $ => seq(optional($._ActionNodeUsageDeclaration), 'if',
      field('condition', alias($._ExpressionParameterMember, $.ParameterMembership)),
      field('then', alias($._ActionBodyParameterMember, $.ParameterMembership)),
      optional(seq('else', field('else', choice(
        alias($._ActionBodyParameterMember, $.ParameterMembership),
        alias($._IfNodeParameterMember, $.ParameterMembership)))))),
    _ExpressionParameterMember: $ => field('target', $._OwnedExpression),
    _ActionBodyParameterMember: $ => field('target', alias($._ActionBodyParameter, $.ActionUsage)),
    _ActionBodyParameter: $ => seq(optional(seq('action', usageDeclaration($))), '{', repeat($._ActionBodyItem), '}'),
    _IfNodeParameterMember: $ => field('target', alias($._IfNode, $.IfActionUsage)),
    WhileLoopActionUsage: $ => seq(optional($._OccurrenceUsagePrefix), optional($._ActionNodeUsageDeclaration), choice(
      seq('while', field('condition', alias($._ExpressionParameterMember, $.ParameterMembership))),
      'loop'),
      field('body', alias($._ActionBodyParameterMember, $.ParameterMembership)),
      optional(seq('until', field('until', alias($._ExpressionParameterMember, $.ParameterMembership)), ';'))),
    ForLoopActionUsage: $ => seq(optional($._OccurrenceUsagePrefix), optional($._ActionNodeUsageDeclaration), 'for',
      field('variable', alias($._ForVariableDeclarationMember, $.FeatureMembership)),
      'in', field('sequence', alias($._NodeParameterMember, $.ParameterMembership)),
      field('body', alias($._ActionBodyParameterMember, $.ParameterMembership))),
    _ForVariableDeclarationMember: $ => field('target', alias($._ForVariableDeclaration, $.ReferenceUsage)),
    _ForVariableDeclaration: $ => choice(seq($._Identification, optional($._FeatureSpecializationPart)), $._FeatureSpecializationPart),

    _ActionTargetSuccession: $ => choice(
      alias($._TargetSuccession, $.SuccessionAsUsage),
      alias($._GuardedTargetSuccession, $.TransitionUsage),
      alias($._DefaultTargetSuccession, $.TransitionUsage)),
    _TargetSuccession: $ => seq('then', field('ends', $.EndFeatureMembership), $._DefinitionBody),
    _GuardedTargetSuccession: $ => seq(field('guard', $.TransitionFeatureMembership),
      'then', field('transitionSuccession', alias($._TransitionSuccessionMember, $.OwningMembership)), $._DefinitionBody),
    _DefaultTargetSuccession: $ => seq('else',
      field('transitionSuccession', alias($._TransitionSuccessionMember, $.OwningMembership)), $._DefinitionBody),
    _GuardedSuccession: $ => seq(optional(seq('succession', usageDeclaration($))), 'first',
      field('transitionSource', $._FeatureChainMember),
      field('guard', $.TransitionFeatureMembership),
      'then', field('transitionSuccession', alias($._TransitionSuccessionMember, $.OwningMembership)), $._DefinitionBody),

    // States
    _StateBody: $ => choice(';', seq(optional(field('isParallel', 'parallel')), '{', repeat($._StateBodyItem), '}')),
    _StateBodyItem: $ => choice(
      $._DefinitionBodyItem,
      children(alias($._TransitionUsageMember, $.FeatureMembership)),
      children(alias($._TargetTransitionUsageMember, $.FeatureMembership)),
      // "then x;" right after an entry action is the entry's succession; elsewhere it is a transition.
      seq(children($.StateSubactionMembership),
        repeat(prec.dynamic(1, children(alias($._EntryTransitionMember, $.FeatureMembership)))))),
    StateSubactionMembership: $ => seq(vis($), field('kind', $.StateSubactionKind), field('target', $._StateActionUsage)),
    StateSubactionKind: $ => choice('entry', 'do', 'exit'),
    _EntryTransitionMember: $ => seq(vis($), 'then', field('target', alias($._EntryTargetSuccession, $.SuccessionAsUsage)), ';'),
    _EntryTargetSuccession: $ => field('ends', $.EndFeatureMembership),
    _StateActionUsage: $ => choice(
      alias($._EmptyActionUsage, $.ActionUsage),
      alias($._StateActionUsageDecl, $.ActionUsage),
      alias($._StatePerformActionUsage, $.PerformActionUsage),
      alias($._StateAcceptActionUsage, $.AcceptActionUsage),
      alias($._StateSendActionUsage, $.SendActionUsage),
      alias($._StateAssignmentActionUsage, $.AssignmentActionUsage)),
    _StateAcceptActionUsage: $ => seq($._AcceptNodeDeclaration, $._ActionBody),
    _StateSendActionUsage: $ => seq($._SendNodeDeclaration, $._ActionBody),
    _StateAssignmentActionUsage: $ => seq($._AssignmentNodeDeclaration, $._ActionBody),
    // An entry, do or exit without an action is an empty action usage holding the ";".
    _EmptyActionUsage: $ => ';',
    _StateActionUsageDecl: $ => seq('action', $._ActionUsageTail),
    _StatePerformActionUsage: $ => seq(choice(seq(field('heritage', $.ReferenceSubsetting), optional($._FeatureSpecializationPart)),
      seq('perform', $._PerformActionUsageDeclaration)), $._ActionBody),

    StateUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'state', $._StateUsageTail),
    ExhibitStateUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'exhibit', choice(
      seq(field('heritage', $.ReferenceSubsetting), optional($._FeatureSpecializationPart)),
      seq('state', usageDeclaration($))), valuePart($), $._StateBody),

    _TransitionUsageMember: $ => seq(vis($), field('target', $.TransitionUsage)),
    _TargetTransitionUsageMember: $ => seq(vis($), field('target', alias($._TargetTransitionUsage, $.TransitionUsage))),
    TransitionUsage: $ => seq('transition', optional(seq(usageDeclaration($), 'first')),
      field('transitionSource', $._FeatureChainMember),
      optional(field('trigger', alias($._TriggerActionMember, $.TransitionFeatureMembership))),
      optional(field('guard', $.TransitionFeatureMembership)),
      optional(field('effect', alias($._EffectBehaviorMember, $.TransitionFeatureMembership))),
      'then', field('transitionSuccession', alias($._TransitionSuccessionMember, $.OwningMembership)),
      $._ActionBody),
    _TargetTransitionUsage: $ => seq(
      optional(choice(
        seq('transition',
          optional(field('trigger', alias($._TriggerActionMember, $.TransitionFeatureMembership))),
          optional(field('guard', $.TransitionFeatureMembership)),
          optional(field('effect', alias($._EffectBehaviorMember, $.TransitionFeatureMembership)))),
        seq(field('trigger', alias($._TriggerActionMember, $.TransitionFeatureMembership)),
          optional(field('guard', $.TransitionFeatureMembership)),
          optional(field('effect', alias($._EffectBehaviorMember, $.TransitionFeatureMembership)))),
        seq(field('guard', $.TransitionFeatureMembership),
          optional(field('effect', alias($._EffectBehaviorMember, $.TransitionFeatureMembership)))))),
      'then', field('transitionSuccession', alias($._TransitionSuccessionMember, $.OwningMembership)),
      $._ActionBody),
    _TriggerActionMember: $ => seq(field('kind', alias($._TriggerKind, $.TransitionFeatureKind)),
      field('target', alias($._AcceptParameterPart, $.AcceptActionUsage))),
    TransitionFeatureMembership: $ => seq(field('kind', alias($._GuardKind, $.TransitionFeatureKind)), field('target', $._OwnedExpression)),
    TransitionFeatureKind: $ => choice('accept', 'if', 'do'),
    _TriggerKind: $ => 'accept',
    _GuardKind: $ => 'if',
    _EffectKind: $ => 'do',
    _EffectBehaviorMember: $ => seq(field('kind', alias($._EffectKind, $.TransitionFeatureKind)),
      optional(field('target', $._EffectBehaviorUsage))),
    _EffectBehaviorUsage: $ => choice(
      alias($._TransitionPerformActionUsage, $.PerformActionUsage),
      alias($._TransitionAcceptActionUsage, $.AcceptActionUsage),
      alias($._TransitionSendActionUsage, $.SendActionUsage),
      alias($._TransitionAssignmentActionUsage, $.AssignmentActionUsage)),
    _TransitionAcceptActionUsage: $ => seq($._AcceptNodeDeclaration, optional($._ActionBlock)),
    _TransitionSendActionUsage: $ => seq($._SendNodeDeclaration, optional($._ActionBlock)),
    _TransitionAssignmentActionUsage: $ => seq($._AssignmentNodeDeclaration, optional($._ActionBlock)),
    _TransitionPerformActionUsage: $ => seq(choice(seq(field('heritage', $.ReferenceSubsetting), optional($._FeatureSpecializationPart)),
      seq('perform', $._PerformActionUsageDeclaration), seq('action', usageDeclaration($))), optional($._ActionBlock)),
    _ActionBlock: $ => seq('{', repeat($._ActionBodyItem), '}'),
    _TransitionSuccessionMember: $ => field('target', alias($._TransitionSuccession, $.SuccessionAsUsage)),
    _TransitionSuccession: $ => field('ends', $.EndFeatureMembership),

    // Calculations and constraints
    _CalculationBody: $ => choice(';', seq('{', repeat($._CalculationBodyItem),
      optional(field('result', $.ResultExpressionMembership)), '}')),
    _CalculationBodyItem: $ => choice($._ActionBodyItem, children($.ReturnParameterMembership)),
    ReturnParameterMembership: $ => seq(vis($), 'return', field('target', $._UsageElement)),
    ResultExpressionMembership: $ => seq(vis($), field('target', $._OwnedExpression)),
    // The members and result expression of an expression body in braces.
    _FunctionBodyPart: $ => choice(
      seq(repeat1($._CalculationBodyItem), optional(field('result', $.ResultExpressionMembership))),
      field('result', $.ResultExpressionMembership)),
    // The node type of an expression body in braces, which the shared rules reach through an alias.
    Expression: $ => seq('{', optional($._FunctionBodyPart), '}'),

    CalculationUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'calc', $._CalculationUsageTail),
    ConstraintUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'constraint', $._CalculationUsageTail),
    AssertConstraintUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'assert', optional(field('isNegated', 'not')), choice(
      seq(field('heritage', $.ReferenceSubsetting), optional($._FeatureSpecializationPart)),
      seq('constraint', usageDeclaration($), valuePart($))), $._CalculationBody),

    // Requirements
    _RequirementBody: $ => choice(';', seq('{', repeat($._RequirementBodyItem), '}')),
    _RequirementBodyItem: $ => choice($._DefinitionBodyItem,
      children($.SubjectMembership),
      children($.RequirementConstraintMembership),
      children($.FramedConcernMembership),
      children($.RequirementVerificationMembership),
      children($.ActorMembership),
      children($.StakeholderMembership)),
    SubjectMembership: $ => seq(vis($), 'subject', field('target', alias($._SubjectUsage, $.ReferenceUsage))),
    _SubjectUsage: $ => seq(metadataList($), $._UsageTail),
    RequirementConstraintMembership: $ => seq(vis($), field('kind', $.RequirementConstraintKind),
      field('target', alias($._RequirementConstraintUsage, $.ConstraintUsage))),
    RequirementConstraintKind: $ => choice('assume', 'require'),
    _RequirementConstraintUsage: $ => choice(
      seq(field('heritage', $.ReferenceSubsetting), optional($._FeatureSpecializationPart), $._CalculationBody),
      seq(choice(seq(metadataList($), 'constraint'), $._PrefixMetadataList),
        $._CalculationUsageTail)),
    FramedConcernMembership: $ => seq(vis($), 'frame', field('target', alias($._FramedConcernUsage, $.ConcernUsage))),
    _FramedConcernUsage: $ => choice(
      seq(field('heritage', $.ReferenceSubsetting), optional($._FeatureSpecializationPart), $._CalculationBody),
      seq(choice(seq(metadataList($), 'concern'), $._PrefixMetadataList),
        $._CalculationUsageTail)),
    ActorMembership: $ => seq(vis($), 'actor', field('target', alias($._ActorUsage, $.PartUsage))),
    _ActorUsage: $ => seq(metadataList($), $._UsageTail),
    StakeholderMembership: $ => seq(vis($), 'stakeholder', field('target', alias($._ActorUsage, $.PartUsage))),
    RequirementVerificationMembership: $ => seq(vis($), 'verify',
      field('target', alias($._RequirementVerificationUsage, $.RequirementUsage))),
    _RequirementVerificationUsage: $ => choice(
      seq(field('heritage', $.ReferenceSubsetting), repeat($._FeatureSpecialization), $._RequirementBody),
      seq(choice(seq(metadataList($), 'requirement'), $._PrefixMetadataList),
        $._RequirementUsageTail)),

    RequirementUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'requirement', $._RequirementUsageTail),
    SatisfyRequirementUsage: $ => seq(optional($._OccurrenceUsagePrefix),
      optional('assert'), optional(field('isNegated', 'not')), 'satisfy', choice(
        seq(field('heritage', $.ReferenceSubsetting), optional($._FeatureSpecializationPart)),
        seq('requirement', usageDeclaration($))), valuePart($),
      optional(seq('by', field('satisfactionSubject', alias($._SatisfactionSubjectMember, $.SubjectMembership)))),
      $._RequirementBody),
    _SatisfactionSubjectMember: $ => field('target', alias($._SatisfactionParameter, $.ReferenceUsage)),
    _SatisfactionParameter: $ => field('value', alias($._SatisfactionFeatureValue, $.FeatureValue)),
    _SatisfactionFeatureValue: $ => field('target', alias($._SatisfactionReferenceExpression, $.FeatureReferenceExpression)),
    _SatisfactionReferenceExpression: $ => field('expression', $._FeatureChainMember),
    ConcernUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'concern', $._RequirementUsageTail),

    // Cases
    _CaseBody: $ => choice(';', seq('{', repeat($._CaseBodyItem),
      optional(field('result', $.ResultExpressionMembership)), '}')),
    _CaseBodyItem: $ => choice($._CalculationBodyItem,
      children($.SubjectMembership),
      children($.ActorMembership),
      children($.ObjectiveMembership)),
    ObjectiveMembership: $ => seq(vis($), 'objective', field('target', alias($._ObjectiveRequirementUsage, $.RequirementUsage))),
    _ObjectiveRequirementUsage: $ => seq(metadataList($), $._RequirementUsageTail),
    CaseUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'case', $._CaseUsageTail),
    AnalysisCaseUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'analysis', $._CaseUsageTail),
    VerificationCaseUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'verification', $._CaseUsageTail),
    UseCaseUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'use', 'case', $._CaseUsageTail),
    IncludeUseCaseUsage: $ => seq(optional($._OccurrenceUsagePrefix), 'include', choice(
      seq(field('heritage', $.ReferenceSubsetting), optional($._FeatureSpecializationPart)),
      seq('use', 'case', usageDeclaration($))), valuePart($), $._CaseBody),
  },
});

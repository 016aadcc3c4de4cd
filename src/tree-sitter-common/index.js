// The part of the KerML and SysML grammars that both share. A grammar builds on it like this:
//
//   const common = require('../tree-sitter-common/index.js');
//   module.exports = grammar({
//     name: 'kerml',
//     word: common.word,
//     extras: common.extras,
//     reserved: common.reservedWords(KEYWORDS),
//     inline: $ => [...common.inline($), ...own],
//     conflicts: $ => [...common.conflicts($), ...own],
//     rules: { Namespace: ..., ...common.rules, ...own },
//   });
//
// The root rule comes first. The grammar must define `_RelationshipOwnedElement` and
// `_FunctionBodyPart`, and the rules named after the node types that the shared rules alias to
// (Feature, FeatureTyping, Redefinition, Expression, OwningMembership, FeatureMembership,
// ParameterMembership, ReturnParameterMembership, MultiplicityRange, Package, Annotation,
// FeatureChaining), so that those aliases resolve to the grammar's own node types.

const { lexicalRules, extras } = require('./lexical.js');
const { reservedWords, checkKeywords } = require('./keywords.js');
const { commaList } = require('./helpers.js');
const { nameRules, typeReference, featureReference, classifierReference } = require('./names.js');
const { annotationRules } = require('./annotations.js');
const { nsRules } = require('./namespaces.js');
const { expressionRules } = require('./expressions.js');

const rules = {
  ...lexicalRules,
  ...nameRules,
  ...annotationRules,
  ...nsRules,
  ...expressionRules,
};

// Conflicts inherent in the shared rules; the parser explores both readings and keeps the one
// that the following tokens allow.
const conflicts = $ => [
  // "a::" may end a qualified name with a surplus "::" or continue into "::*" of an import.
  [$.ElementReference],
  [$.MetaclassReference],
  // "a.b" followed by "." continues the chain or ends it before a collect or select.
  [$._FeatureChain],
  // "a." starts a metadata access, a chain expression or the feature chain of an invocation.
  [$._FeatureReferenceMember, $._ElementReferenceMember, $.FeatureChaining],
  // "x.a." continues the chain of a chain expression or ends it before a collect or select.
  [$.FeatureChaining, $._FeatureReferenceMember],
];

// Hidden rules that only choose between alternatives or wrap one clause. Inlined, they cost the
// parser no reduction of their own: the parse does fewer steps for the same tree.
const inline = $ => [
  $._OwnedExpression,
  $._ChainOperand,
  $._BaseExpression,
  $._BodyArgument,
  $._BodyExpression,
  $._TypeReferenceParameter,
  $._TypeReferenceResult,
  $._ValuePart,
  $._MemberPrefix,
  $._Locale,
  $._RecursiveMarker,
];

module.exports = {
  word: $ => $.NAME,
  extras,
  reservedWords,
  checkKeywords,
  commaList,
  typeReference,
  featureReference,
  classifierReference,
  rules,
  conflicts,
  inline,
};

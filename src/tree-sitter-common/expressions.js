// Expressions, shared by both grammars. Every operand is wrapped in argument nodes: an operand is
// a ParameterMembership whose target Feature has a FeatureValue whose target is the operand
// expression. The wrappers reduce before the operator rules compete, so the operator grouping is
// decided by the precedence of the operator rules below, loosest first.
//
// A grammar using these rules defines `_FunctionBodyPart` (the members and result expression of a
// body in braces) and the rules named after the node types the wrappers alias to.

const { commaList } = require('./helpers.js');
const { typeReference, featureReference } = require('./names.js');

const PREC = {
  conditional: 1,
  nullCoalescing: 2,
  implies: 3,
  or: 4,
  xor: 5,
  and: 6,
  equality: 7,
  classification: 8,
  relational: 9,
  range: 10,
  additive: 11,
  multiplicative: 12,
  exponentiation: 13,
  unary: 14,
  primary: 15,
};

const rules = {};

// Declares the three wrapper rules of an argument whose value is the expression rule `inner`, and
// returns the name of the outermost one. An operand reduces as an argument in preference to any
// other wrapper of the same expression, so an operator after it extends the operand.
const wrapped = new Set();
function argumentRules(inner) {
  const base = inner.replace(/^_/, '');
  const member = `_${base}ArgumentMember`;
  if (!wrapped.has(inner)) {
    wrapped.add(inner);
    const feature = `_${base}Argument`;
    const value = `_${base}ArgumentValue`;
    rules[member] = $ => field('target', alias($[feature], $.Feature));
    rules[feature] = $ => field('value', alias($[value], $.FeatureValue));
    rules[value] = $ => prec(1, field('target', $[inner]));
  }
  return member;
}

// An operand of an expression: a ParameterMembership in `children`.
function argument($, inner) {
  return field('children', alias($[argumentRules(inner)], $.ParameterMembership));
}

// Two or more operands of a sequence: every separating "," is an operator.
function sequenceElements($) {
  return [
    argument($, '_OwnedExpression'),
    repeat1(seq(field('operator', ','), argument($, '_OwnedExpression'))),
  ];
}

// Binary operators: [precedence, operators, associativity].
const BINARY = [
  [PREC.nullCoalescing, ['??'], prec.left],
  [PREC.implies, ['implies'], prec.left],
  [PREC.or, ['or', '|'], prec.left],
  [PREC.xor, ['xor'], prec.left],
  [PREC.and, ['and', '&'], prec.left],
  [PREC.equality, ['==', '!=', '===', '!=='], prec.left],
  [PREC.relational, ['<', '>', '<=', '>='], prec.left],
  [PREC.range, ['..'], prec.left],
  [PREC.additive, ['+', '-'], prec.left],
  [PREC.multiplicative, ['*', '/', '%'], prec.left],
  [PREC.exponentiation, ['^', '**'], prec.right],
];

Object.assign(rules, {
  _OwnedExpression: $ => choice(
    alias($._ConditionalExpression, $.OperatorExpression),
    alias($._BinaryOperatorExpression, $.OperatorExpression),
    alias($._ClassificationExpression, $.OperatorExpression),
    alias($._UnaryOperatorExpression, $.OperatorExpression),
    alias($._ExtentExpression, $.OperatorExpression),
    $.FeatureChainExpression,
    $._ChainOperand,
  ),

  // The primary forms other than a feature chain expression. They are what a feature chain
  // expression applies to: the names after its "." form one chain as far as they go, so
  // "a.b.c" is never read as a chain expression whose operand is the chain expression "a.b".
  _ChainOperand: $ => choice(
    alias($._BracketExpression, $.OperatorExpression),
    $.IndexExpression,
    $.SelectExpression,
    $.CollectExpression,
    alias($._FunctionOperationExpression, $.InvocationExpression),
    $._BaseExpression,
  ),

  // The conditional: the condition binds like "??", the branches are full expressions wrapped once
  // more, and a branch may itself be a conditional.
  _ConditionalExpression: $ => prec.right(PREC.conditional, seq(
    field('operator', 'if'),
    argument($, '_OwnedExpression'),
    '?',
    argument($, '_OwnedExpressionReference'),
    'else',
    argument($, '_OwnedExpressionReference'),
  )),
  _OwnedExpressionReference: $ => alias($._OwnedExpressionReferenceExpression, $.FeatureReferenceExpression),
  _OwnedExpressionReferenceExpression: $ => field('expression', alias($._OwnedExpressionMember, $.FeatureMembership)),
  _OwnedExpressionMember: $ => field('target', $._OwnedExpression),

  _BinaryOperatorExpression: $ => choice(...BINARY.map(([level, operators, assoc]) => assoc(level, seq(
    argument($, '_OwnedExpression'),
    field('operator', operators.length === 1 ? operators[0] : choice(...operators)),
    argument($, '_OwnedExpression'),
  )))),

  // Classification: the type side is a type reference, not an expression; without a first
  // argument the test applies to the implicit subject. "@@" and "meta" take a metadata reference.
  _ClassificationExpression: $ => prec.left(PREC.classification, choice(
    seq(
      optional(argument($, '_OwnedExpression')),
      choice(
        seq(field('operator', choice('istype', 'hastype', '@')), $._TypeReferenceParameter),
        seq(field('operator', 'as'), $._TypeReferenceResult),
      ),
    ),
    seq(
      argument($, '_MetadataReference'),
      choice(
        seq(field('operator', '@@'), $._TypeReferenceParameter),
        seq(field('operator', 'meta'), $._TypeReferenceResult),
      ),
    ),
  )),

  // Unary operators and the extent bind tighter than every binary operator.
  _UnaryOperatorExpression: $ => prec(PREC.unary, seq(
    field('operator', choice('+', '-', '~', 'not')),
    argument($, '_OwnedExpression'),
  )),
  _ExtentExpression: $ => prec(PREC.unary, seq(field('operator', 'all'), $._TypeReferenceResult)),

  // A type operand: a parameter (or result) whose feature is typed by the named type.
  _TypeReferenceParameter: $ => field('children', $.ParameterMembership),
  _TypeReferenceResult: $ => field('children', alias($.ParameterMembership, $.ReturnParameterMembership)),
  ParameterMembership: $ => field('target', alias($._TypeReferenceFeature, $.Feature)),
  _TypeReferenceFeature: $ => field('heritage', alias($._ReferenceTyping, $.FeatureTyping)),
  _ReferenceTyping: $ => field('target', typeReference($)),

  // The metadata argument of "@@" and "meta".
  _MetadataReference: $ => alias($._MetadataReferenceExpression, $.MetadataAccessExpression),
  _MetadataReferenceExpression: $ => field('reference', alias($._ElementReferenceMember, $.Membership)),
  _ElementReferenceMember: $ => field('target', $.ElementReference),

  // Primary forms apply left to right to the primary before them. A chain written after "." is
  // one owned feature chain rather than nested chain expressions.
  FeatureChainExpression: $ => prec.left(PREC.primary, seq(
    argument($, '_ChainOperand'),
    '.',
    field('children', choice(
      alias($._FeatureReferenceMember, $.Membership),
      alias($._OwnedFeatureChainMember, $.OwningMembership),
    )),
  )),
  _FeatureReferenceMember: $ => field('target', featureReference($)),
  _OwnedFeatureChainMember: $ => prec.dynamic(1, field('target', alias($._FeatureChain, $.Feature))),

  // The "." of a collect follows the same operands as that of a feature chain expression, and
  // also a feature chain expression itself ("a.b.{...}" collects over "a.b").
  CollectExpression: $ => prec.left(PREC.primary, seq(
    choice(argument($, '_ChainOperand'), argument($, 'FeatureChainExpression')), '.', $._BodyArgument,
  )),
  SelectExpression: $ => prec.left(PREC.primary, seq(argument($, '_OwnedExpression'), '.?', $._BodyArgument)),
  IndexExpression: $ => prec.left(PREC.primary, seq(
    argument($, '_OwnedExpression'), '#', '(', argument($, '_OwnedExpression'), ')',
  )),
  // The bracketed argument is a sequence: one expression, or several separated by "," (a
  // sequence expression without its parentheses); one trailing "," carries no field.
  _BracketExpression: $ => prec.left(PREC.primary, seq(
    argument($, '_OwnedExpression'),
    field('operator', '['),
    choice(seq(argument($, '_OwnedExpression'), optional(',')), argument($, '_BracketSequence')),
    ']',
  )),
  _BracketSequence: $ => alias($._BracketSequenceExpression, $.OperatorExpression),
  _BracketSequenceExpression: $ => seq(...sequenceElements($), optional(',')),
  _FunctionOperationExpression: $ => prec.left(PREC.primary, seq(
    argument($, '_OwnedExpression'),
    '->',
    $._InstantiatedTypeMember,
    choice($._BodyArgument, argument($, '_FunctionReferenceExpression'), $._ArgumentList),
  )),

  _BodyArgument: $ => argument($, '_BodyExpression'),
  _BodyExpression: $ => alias($._BodyExpressionReference, $.FeatureReferenceExpression),
  _BodyExpressionReference: $ => field('expression', alias($._ExpressionBodyMember, $.FeatureMembership)),
  _ExpressionBodyMember: $ => field('target', alias($._ExpressionBody, $.Expression)),
  _ExpressionBody: $ => seq('{', optional($._FunctionBodyPart), '}'),

  _FunctionReferenceExpression: $ => alias($._FunctionReferenceExpressionBody, $.FeatureReferenceExpression),
  _FunctionReferenceExpressionBody: $ => field('expression', alias($._FunctionReferenceMember, $.FeatureMembership)),
  _FunctionReferenceMember: $ => field('target', alias($._FunctionReference, $.Expression)),
  _FunctionReference: $ => field('heritage', alias($._ReferenceTyping, $.FeatureTyping)),

  _BaseExpression: $ => choice(
    $.NullExpression,
    $.LiteralBoolean,
    $.LiteralString,
    $.LiteralInteger,
    $.LiteralRational,
    $.LiteralInfinity,
    $.FeatureReferenceExpression,
    $.MetadataAccessExpression,
    $.InvocationExpression,
    $.ConstructorExpression,
    $._BodyExpression,
    $._ParenthesizedExpression,
    $.OperatorExpression,
  ),

  // A parenthesised expression is hidden: its brackets carry the field placed on the expression.
  _ParenthesizedExpression: $ => seq('(', $._OwnedExpression, optional(','), ')'),

  // A sequence: every separating "," is an operator; one trailing "," carries no field.
  OperatorExpression: $ => seq('(', ...sequenceElements($), optional(','), ')'),

  NullExpression: _ => choice('null', seq('(', ')')),
  LiteralBoolean: _ => field('literal', choice('true', 'false')),
  LiteralString: $ => field('literal', $.STRING_VALUE),
  LiteralInteger: $ => field('literal', $.DECIMAL_VALUE),
  LiteralRational: $ => field('literal', $.REAL_VALUE),
  LiteralInfinity: _ => '*',

  FeatureReferenceExpression: $ => field('expression', alias($._FeatureReferenceMember, $.Membership)),
  MetadataAccessExpression: $ => seq(field('reference', alias($._ElementReferenceMember, $.Membership)), '.', 'metadata'),

  InvocationExpression: $ => seq($._InstantiatedTypeMember, $._ArgumentList),
  ConstructorExpression: $ => seq(
    'new',
    $._InstantiatedTypeMember,
    field('children', alias($._ConstructorResultMember, $.ReturnParameterMembership)),
  ),
  _ConstructorResultMember: $ => field('target', alias($._ConstructorResult, $.Feature)),
  _ConstructorResult: $ => $._ArgumentList,

  _InstantiatedTypeMember: $ => field('children', choice(
    alias($._InstantiatedTypeReference, $.Membership),
    alias($._OwnedFeatureChainMember, $.OwningMembership),
  )),
  _InstantiatedTypeReference: $ => field('target', typeReference($)),

  _ArgumentList: $ => seq('(', optional(choice($._PositionalArgumentList, $._NamedArgumentList)), ')'),
  _PositionalArgumentList: $ => commaList($, argument($, '_OwnedExpression')),
  _NamedArgumentList: $ => commaList($, field('children', alias($._NamedArgumentMember, $.ParameterMembership))),
  _NamedArgumentMember: $ => field('target', alias($._NamedArgument, $.Feature)),
  _NamedArgument: $ => seq(
    field('heritage', alias($._ParameterRedefinition, $.Redefinition)),
    '=',
    field('value', alias($[argumentRules('_OwnedExpression').replace(/Member$/, 'Value')], $.FeatureValue)),
  ),
  _ParameterRedefinition: $ => field('target', featureReference($)),
});

// Every argument rule is declared by now, since the rule bodies above ran only to name them:
// force the declarations that the lazily called rule functions would otherwise add too late.
for (const inner of ['_OwnedExpression', '_ChainOperand', 'FeatureChainExpression', '_BracketSequence', '_BodyExpression', '_FunctionReferenceExpression',
  '_MetadataReference', '_OwnedExpressionReference']) {
  argumentRules(inner);
}

module.exports = { expressionRules: rules };

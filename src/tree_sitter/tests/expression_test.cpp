#include "parse_helpers.hpp"

#include <gtest/gtest.h>

using namespace tree_sitter;
using namespace tree_sitter::testing;

namespace {

// The first named child in a field: the brackets of a parenthesised expression carry the field of
// the expression too, and a reader skips them.
std::optional<Node> field(const Node &node, std::string_view name) {
  for (std::uint32_t i = 0; i < node.child_count(); ++i)
    if (node.field_name_for_child(i) == name && node.child(i)->is_named()) return node.child(i);
  return std::nullopt;
}

std::string abbreviate(const Node &node, std::string_view source);

// The value of an argument: ParameterMembership > Feature > FeatureValue > expression, or the
// type of a type argument.
std::string abbreviate_argument(const Node &member, std::string_view source) {
  const auto feature = field(member, "target");
  if (!feature) return "?";
  if (const auto value = field(*feature, "value")) {
    const auto expression = field(*value, "target");
    if (!expression) return "?";
    if (expression->type() == "FeatureReferenceExpression") {
      const auto inner = field(*expression, "expression");
      if (inner && inner->type() == "FeatureMembership") {
        const Node body = *field(*inner, "target");
        // A body in braces shows its result expression.
        if (body.type() == "Expression")
          if (const auto result = field(body, "result")) return "{" + abbreviate(*field(*result, "target"), source) + "}";
        return "{" + abbreviate(body, source) + "}";
      }
    }
    if (expression->type() == "MetadataAccessExpression") return "meta:" + std::string(expression->text(source));
    return abbreviate(*expression, source);
  }
  if (const auto typing = field(*feature, "heritage")) {
    const std::string kind = member.type() == "ReturnParameterMembership" ? "result:" : "type:";
    return kind + std::string(field(*typing, "target")->text(source));
  }
  return abbreviate(*feature, source);
}

// A compact form of an expression tree: operators with their operands, references and literals
// by their text, other nodes by their type with their abbreviated operand children.
std::string abbreviate(const Node &node, std::string_view source) {
  const std::string_view type = node.type();
  if (type.starts_with("Literal") || type == "NullExpression") return std::string(node.text(source));
  if (type == "FeatureReferenceExpression") {
    const auto member = field(node, "expression");
    if (member && member->type() == "Membership") return std::string(field(*member, "target")->text(source));
  }
  std::string operators;
  std::string operands;
  for (std::uint32_t i = 0; i < node.child_count(); ++i) {
    const Node child = *node.child(i);
    const auto name = node.field_name_for_child(i);
    if (name == "operator") {
      operators += (operators.empty() ? "" : " ") + std::string(child.type());
    } else if (name == "children") {
      const std::string_view kind = child.type();
      operands += " ";
      if (kind == "ParameterMembership" || kind == "ReturnParameterMembership")
        operands += abbreviate_argument(child, source);
      else
        operands += std::string(kind) + ":" + std::string(child.text(source));
    }
  }
  if (type == "OperatorExpression") return "(" + operators + operands + ")";
  return "(" + std::string(type) + operands + ")";
}

struct ExpressionCase {
  std::string_view input;
  std::string_view expected;
};

// Each input is the value of a feature; the expected form shows how the operators group.
const ExpressionCase kExpressionCases[] = {
    // Binary levels, loosest to tightest, each against the next one.
    {"a ?? b implies c", "(?? a (implies b c))"},
    {"a implies b or c", "(implies a (or b c))"},
    {"a or b and c", "(or a (and b c))"},
    {"a | b xor c", "(| a (xor b c))"},
    {"a xor b & c", "(xor a (& b c))"},
    {"a and b == c", "(and a (== b c))"},
    {"a != b istype T", "(!= a (istype b type:T))"},
    {"a === b as T", "(=== a (as b result:T))"},
    {"a !== b @ T", "(!== a (@ b type:T))"},
    {"a hastype T < b", "(< (hastype a type:T) b)"},
    {"a < b .. c", "(< a (.. b c))"},
    {"a >= b .. c", "(>= a (.. b c))"},
    {"a .. b + c", "(.. a (+ b c))"},
    {"a + b * c", "(+ a (* b c))"},
    {"a - b / c % d", "(- a (% (/ b c) d))"},
    {"a * b ^ c", "(* a (^ b c))"},
    {"a / b ** c", "(/ a (** b c))"},
    {"-x ^ 2", "(^ (- x) 2)"},
    // Associativity.
    {"a - b - c", "(- (- a b) c)"},
    {"a ^ b ^ c", "(^ a (^ b c))"},
    {"a ** b ^ c", "(** a (^ b c))"},
    {"a ?? b ?? c", "(?? (?? a b) c)"},
    {"a > b > c", "(> (> a b) c)"},
    // The conditional: a level-2 condition, full branches, right-nested.
    {"if a ?? b ? c + d else e", "(if (?? a b) {(+ c d)} {e})"},
    {"if a ? b else if c ? d else e", "(if a {b} {(if c {d} {e})})"},
    // Unary operators bind tighter than every binary one.
    {"not a and b", "(and (not a) b)"},
    {"~a | -b", "(| (~ a) (- b))"},
    {"+a * -b", "(* (+ a) (- b))"},
    {"- - a", "(- (- a))"},
    {"all T", "(all result:T)"},
    {"istype T", "(istype type:T)"},
    {"x @@ M", "(@@ meta:x type:M)"},
    {"x meta M", "(meta meta:x result:M)"},
    // Primary forms bind tighter than unary operators and apply left to right.
    {"-a[1]", "(- ([ a 1))"},
    {"a[1][2]", "([ ([ a 1) 2)"},
    {"a#(1) + b", "(+ (IndexExpression a 1) b)"},
    {"a.b", "(FeatureChainExpression a Membership:b)"},
    {"a.b.c", "(FeatureChainExpression a OwningMembership:b.c)"},
    {"f(a).b", "(FeatureChainExpression (InvocationExpression Membership:f a) Membership:b)"},
    {"a->f(b) * 2", "(* (InvocationExpression a Membership:f b) 2)"},
    {"a.?{in x; x > 0}", "(SelectExpression a {(> x 0)})"},
    {"a.b.{in x; x}", "(CollectExpression (FeatureChainExpression a Membership:b) {x})"},
    {"x.metadata", "(MetadataAccessExpression)"},
    {"new T(1, 2)", "(ConstructorExpression Membership:T (Feature 1 2))"},
    {"(a, b, c)", "(, , a b c)"},
    {"(a, b,)", "(, a b)"},
    {"(a + b) * c", "(* (+ a b) c)"},
    {"()", "()"},
    {"null", "null"},
    {"*", "*"},
    {"1.5e3 + .5", "(+ 1.5e3 .5)"},
    {"true or false", "(or true false)"},
    {"\"s\" + 'n'", "(+ \"s\" 'n')"},
};


void PrintTo(const ExpressionCase &c, std::ostream *os) { *os << c.input; }

class KermlExpression : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(KermlExpression, GroupsAsExpected) {
  const ExpressionCase &c = GetParam();
  const std::string source = "feature x = " + std::string(c.input) + ";";
  const auto tree = parse_kerml(source);
  ASSERT_EQ(syntax_errors(tree, source), std::vector<std::string>{}) << source;
  const Node feature = *field(*field(tree.root_node(), "children"), "target");
  const auto value = field(feature, "value");
  ASSERT_TRUE(value.has_value()) << source;
  EXPECT_EQ(abbreviate(*field(*value, "target"), source), c.expected) << source;
}

INSTANTIATE_TEST_SUITE_P(Precedence, KermlExpression, ::testing::ValuesIn(kExpressionCases));

} // namespace

#include <gtest/gtest.h>

#include "parse_helpers.hpp"

using namespace tree_sitter;
using namespace tree_sitter::testing;

namespace {

// The first named child in a field: the brackets of a parenthesised expression carry the field of
// the expression too, and a reader skips them.
std::optional<Node> field(const Node& node, std::string_view name) {
  for (std::uint32_t i = 0; i < node.child_count(); ++i)
    if (node.field_name_for_child(i) == name && node.child(i)->is_named()) return node.child(i);
  return std::nullopt;
}

std::string abbreviate(const Node& node, std::string_view source);

// The value of an argument: ParameterMembership > Feature > FeatureValue > expression, or the
// type of a type argument.
std::string abbreviate_argument(const Node& member, std::string_view source) {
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
          if (const auto result = field(body, "result"))
            return "{" + abbreviate(*field(*result, "target"), source) + "}";
        return "{" + abbreviate(body, source) + "}";
      }
    }
    if (expression->type() == "MetadataAccessExpression")
      return "meta:" + std::string(expression->text(source));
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
std::string abbreviate(const Node& node, std::string_view source) {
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

// Each case of data/kerml-expressions is the value of a feature and the compact form of its tree,
// which shows how the operators group.
class KermlExpression : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(KermlExpression, GroupsAsExpected) {
  const CorpusCase& c = GetParam();
  const std::string source = "feature x = " + c.input + ";";
  const auto tree = parse_kerml(source);
  ASSERT_EQ(syntax_errors(tree, source), std::vector<std::string>{}) << source;
  const Node feature = *field(*field(tree.root_node(), "children"), "target");
  const auto value = field(feature, "value");
  ASSERT_TRUE(value.has_value()) << source;
  std::string expected = c.expected;
  while (!expected.empty() && std::isspace(static_cast<unsigned char>(expected.back()))) expected.pop_back();
  EXPECT_EQ(abbreviate(*field(*value, "target"), source), expected) << source;
}

INSTANTIATE_TEST_SUITE_P(Precedence, KermlExpression,
                         ::testing::ValuesIn(read_corpus(test_data("kerml-expressions"))),
                         [](const auto& info) {
                           return corpus_case_name(info.param) + "_" + std::to_string(info.index);
                         });

}  // namespace

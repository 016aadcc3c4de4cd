#include "sysml.model/names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/operator_names.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/types/operator_expression.hpp"

namespace norvex::sysml {
namespace {

std::string text_of(const fmt::memory_buffer& buffer) { return std::string(buffer.data(), buffer.size()); }

TEST(OperatorNames, EveryOperatorHasItsSymbolOrKeyword) {
  const std::vector<std::pair<Operator, std::string_view>> cases{
      {Operator::If, "if"},
      {Operator::NullCoalescing, "??"},
      {Operator::Implies, "implies"},
      {Operator::LogicalOr, "or"},
      {Operator::Or, "|"},
      {Operator::Xor, "xor"},
      {Operator::LogicalAnd, "and"},
      {Operator::And, "&"},
      {Operator::Equals, "=="},
      {Operator::Same, "==="},
      {Operator::NotEquals, "!="},
      {Operator::NotSame, "!=="},
      {Operator::IsType, "istype"},
      {Operator::HasType, "hastype"},
      {Operator::At, "@"},
      {Operator::AtAt, "@@"},
      {Operator::As, "as"},
      {Operator::Meta, "meta"},
      {Operator::Less, "<"},
      {Operator::LessEqual, "<="},
      {Operator::Greater, ">"},
      {Operator::GreaterEqual, ">="},
      {Operator::Range, ".."},
      {Operator::Plus, "+"},
      {Operator::Minus, "-"},
      {Operator::Multiply, "*"},
      {Operator::Divide, "/"},
      {Operator::Modulo, "%"},
      {Operator::ExponentStar, "**"},
      {Operator::ExponentCaret, "^"},
      {Operator::Conjugation, "~"},
      {Operator::Not, "not"},
      {Operator::All, "all"},
      {Operator::Quantity, "["},
      {Operator::Comma, ","},
      {Operator::Index, "#"},
      {Operator::Dot, "."},
      {Operator::Collect, "collect"},
      {Operator::Select, ".?"},
  };
  ASSERT_EQ(cases.size(), operator_count);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [op, name] = cases[i];
    EXPECT_EQ(static_cast<std::size_t>(op), i);
    EXPECT_EQ(operator_name(op).view(), name) << i;
  }
}

TEST(OperatorNames, NamesAreTheInternedEntries) {
  EXPECT_NE(operator_name(Operator::Or), operator_name(Operator::LogicalOr));
  EXPECT_NE(operator_name(Operator::And), operator_name(Operator::LogicalAnd));
  EXPECT_EQ(operator_name(Operator::Implies), operator_name(Operator::Implies));
  EXPECT_EQ(operator_name(Operator::Implies), StringID("implies"));
  EXPECT_EQ(operator_name(ExplicitOperator::Comma), operator_name(Operator::Comma));
}

// The operator expressions and the operator names share the one `Operator` list: a unit sees both.
TEST(OperatorNames, AnOperatorExpressionReadsAnOperatorOfTheList) {
  auto doc = testing::new_document();
  const std::pair<Types, std::string_view> cases[]{
      {Types::OperatorExpression, "+"},     {Types::IndexExpression, "#"},
      {Types::FeatureChainExpression, "."}, {Types::CollectExpression, "collect"},
      {Types::SelectExpression, ".?"},
  };
  for (const auto& [type, name] : cases) {
    const auto& expression = doc->construct(type).cast<OperatorExpression>();
    EXPECT_EQ(operator_name(expression.operator_kind()).view(), name) << type_name(type);
  }
  auto& expression = doc->create<OperatorExpression>();
  EXPECT_TRUE(expression.set_operator_kind(to_operator(ExplicitOperator::Implies)));
  EXPECT_EQ(expression.operator_kind(), Operator::Implies);
}

TEST(Names, BasicNames) {
  const std::vector<std::pair<std::string_view, bool>> cases{
      {"_", true},    {"a1", true}, {"A_b9", true},          {"", false},    {"1a", false}, {"a-b", false},
      {"a b", false}, {"é", false}, {"na\xC3\xAFve", false}, {"'a'", false},
  };
  for (const auto& [text, basic] : cases) EXPECT_EQ(is_basic_name(text), basic) << text;
}

TEST(Names, KermlKeywordsComeFromTheGrammar) {
  const KeywordSet& keywords = kerml_keywords();
  EXPECT_EQ(&keywords, &kerml_keywords());
  for (std::string_view k : {"package", "feature", "classifier", "specializes", "import", "private"})
    EXPECT_TRUE(keywords.contains(StringID(k))) << k;
  for (std::string_view k : {"foo", "::", ";", "{", "part"})
    EXPECT_FALSE(keywords.contains(StringID(k))) << k;
  EXPECT_TRUE(needs_quoting_kerml(StringID("package")));
  EXPECT_FALSE(needs_quoting_kerml(StringID("foo")));
  EXPECT_TRUE(needs_quoting_kerml(StringID("a b")));
}

TEST(Names, SysmlKeywordsComeFromTheGrammar) {
  const KeywordSet& keywords = sysml_keywords();
  EXPECT_EQ(&keywords, &sysml_keywords());
  for (std::string_view k : {"part", "package", "action", "state", "attribute", "import"})
    EXPECT_TRUE(keywords.contains(StringID(k))) << k;
  for (std::string_view k : {"foo", "::", ";"}) EXPECT_FALSE(keywords.contains(StringID(k))) << k;
  EXPECT_TRUE(needs_quoting_sysml(StringID("part")));
  EXPECT_FALSE(needs_quoting_kerml(StringID("part")));
  EXPECT_FALSE(needs_quoting_sysml(StringID("foo")));
}

TEST(Names, NameKindText) {
  EXPECT_EQ(fmt::format("{}", NameID::Short), "short");
  EXPECT_EQ(fmt::format("{}", NameID::Regular), "regular");
  EXPECT_EQ(fmt::format("{}", static_cast<NameID>(7)), "unknown");
  EXPECT_EQ(fmt::format("[{:>9}]", NameID::Short), "[    short]");
  EXPECT_EQ(fmt::format("[{:*<8}]", NameID::Regular), "[regular*]");
}

TEST(Names, NeedsQuotingWithAGivenSet) {
  KeywordSet set{StringID("part")};
  EXPECT_TRUE(needs_quoting(StringID("part"), set));
  EXPECT_FALSE(needs_quoting(StringID("foo"), set));
  EXPECT_TRUE(needs_quoting(StringID("1x"), set));
  EXPECT_TRUE(needs_quoting(StringID(""), set));
}

TEST(Names, WriteName) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {"part", "part"},     {"a b", "'a b'"},
      {"it's", "'it\\'s'"}, {"say \"x\"", "'say \"x\"'"},
      {"a\\b", "'a\\\\b'"}, {"tab\there", "'tab\\there'"},
      {"", "''"},
  };
  for (const auto& [name, written] : cases) {
    fmt::memory_buffer out;
    write_name(out, StringID(name));
    EXPECT_EQ(text_of(out), written) << name;
  }
}

TEST(Names, EscapingPerMode) {
  const std::string_view text = "q' d\" b\b f\f t\t n\n s\\ r\r";
  struct Case {
    EscapeMode mode;
    std::string_view expected;
  };
  const std::vector<Case> cases{
      {EscapeMode::Name, "q\\' d\" b\\b f\\f t\\t n\\n s\\\\ r\\r"},
      {EscapeMode::DoubleQuoted, "q' d\\\" b\\b f\\f t\\t n\\n s\\\\ r\\r"},
      {EscapeMode::StringLiteral, "q' d\\\" b\\b f\\f t\\t n\n s\\\\ r\r"},
  };
  for (const auto& c : cases) {
    fmt::memory_buffer out;
    write_escaped(out, text, c.mode);
    EXPECT_EQ(text_of(out), c.expected) << static_cast<int>(c.mode);
  }
  fmt::memory_buffer plain;
  write_escaped(plain, "nothing to do", EscapeMode::Name);
  EXPECT_EQ(text_of(plain), "nothing to do");
}

TEST(Names, FindNextEscapable) {
  EXPECT_EQ(find_next_escapable("ab'c", EscapeMode::Name), (Escapable{2, "\\'"}));
  EXPECT_EQ(find_next_escapable("ab'c", EscapeMode::DoubleQuoted), std::nullopt);
  EXPECT_EQ(find_next_escapable("a\nb\"", EscapeMode::StringLiteral), (Escapable{3, "\\\""}));
  EXPECT_EQ(find_next_escapable("a\nb\"", EscapeMode::DoubleQuoted), (Escapable{1, "\\n"}));
  EXPECT_EQ(find_next_escapable("", EscapeMode::Name), std::nullopt);
}

TEST(Names, Unescape) {
  struct Case {
    std::string_view text;
    std::string_view expected;
    std::vector<std::pair<std::size_t, std::string>> reports;
  };
  const std::vector<Case> cases{
      {"plain", "plain", {}},
      {"a\\nb", "a\nb", {}},
      {"\\\"\\'\\\\\\b\\f\\n\\r\\t", "\"'\\\b\f\n\r\t", {}},
      {"x\\qy", "x\\qy", {{11, "qy"}}},
      {"\\q\\n\\z", "\\q\n\\z", {{10, "q\\n\\z"}, {14, "z"}}},
      {"end\\", "end\\", {}},
      {"\\\\n", "\\n", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::size_t, std::string>> reports;
    fmt::memory_buffer out;
    unescape(
        out, c.text, [&](std::size_t offset, std::string_view rest) { reports.emplace_back(offset, rest); },
        10);
    EXPECT_EQ(text_of(out), c.expected) << c.text;
    EXPECT_EQ(reports, c.reports) << c.text;
  }
}

TEST(Names, NextEscapeStopsAtTheFirstValidOne) {
  std::vector<std::size_t> reported;
  auto escape =
      next_escape("a\\x\\tb", [&](std::size_t offset, std::string_view) { reported.push_back(offset); });
  EXPECT_EQ(escape, (Escape{3, '\t'}));
  EXPECT_EQ(reported, std::vector<std::size_t>{1});
  EXPECT_EQ(next_escape("no escapes"), std::nullopt);
  EXPECT_EQ(next_escape("\\"), std::nullopt);
}

}  // namespace
}  // namespace norvex::sysml

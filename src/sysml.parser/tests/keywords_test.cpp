// The keyword enumerations: exact matches only, values in table order, and the type names that the
// builder's diagnostic prints.
#include "sysml.parser/keywords.hpp"

#include <gtest/gtest.h>

namespace norvex::sysml {
namespace {

struct Case {
  const KeywordEnumeration* enumeration;
  std::string_view text;
  std::optional<std::uint8_t> value;
};

TEST(Keywords, ReadExactlyTheirTables) {
  const Case cases[] = {
      {&feature_direction_keywords, "in", 0},
      {&feature_direction_keywords, "inout", 1},
      {&feature_direction_keywords, "out", 2},
      {&feature_direction_keywords, "In", std::nullopt},
      {&visibility_keywords, "private", 0},
      {&visibility_keywords, "protected", 1},
      {&visibility_keywords, "public", 2},
      {&visibility_keywords, "package", std::nullopt},
      {&portion_kind_keywords, "timeslice", 0},
      {&portion_kind_keywords, "snapshot", 1},
      {&state_subaction_keywords, "entry", 0},
      {&state_subaction_keywords, "do", 1},
      {&state_subaction_keywords, "exit", 2},
      {&trigger_keywords, "when", 0},
      {&trigger_keywords, "at", 1},
      {&trigger_keywords, "after", 2},
      {&trigger_keywords, "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_keyword(*c.enumeration, c.text), c.value) << c.text;
  EXPECT_EQ(feature_direction_keywords.type_name, "norvex::sysml::api::FeatureDirectionKind");
  EXPECT_EQ(visibility_keywords.type_name, "norvex::sysml::api::VisibilityKind");
  EXPECT_EQ(portion_kind_keywords.type_name, "norvex::sysml::api::PortionKind");
  EXPECT_EQ(state_subaction_keywords.type_name, "norvex::sysml::api::StateSubactionKind");
  EXPECT_EQ(trigger_keywords.type_name, "norvex::sysml::api::TriggerKind");
  EXPECT_EQ(explicit_operator_type_name, "norvex::sysml::ExplicitOperator");
}

TEST(Keywords, OperatorsInTableOrder) {
  const std::pair<std::string_view, int> cases[] = {
      {"if", 0},  {"==", 8},  {"===", 9},  {"@", 14}, {"@@", 15},
      {"..", 22}, {"**", 28}, {"not", 31}, {"[", 33}, {",", 34},
  };
  for (const auto& [text, value] : cases) {
    const auto op = read_operator_keyword(text);
    ASSERT_TRUE(op.has_value()) << text;
    EXPECT_EQ(static_cast<int>(*op), value) << text;
  }
  EXPECT_FALSE(read_operator_keyword("#"));  // the index operator is never written explicitly
  EXPECT_FALSE(read_operator_keyword(""));
}

}  // namespace
}  // namespace norvex::sysml

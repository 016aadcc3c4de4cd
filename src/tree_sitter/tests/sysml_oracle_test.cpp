// Compares what the generated SysML grammar declares with data/sysml-oracle.json.

#include <gtest/gtest.h>

#include "oracle_checks.hpp"

using namespace tree_sitter::testing::oracle;

namespace {

// SysML adds the condition and argument parameters and the guard of a transition to the fields that
// hold the expression nodes directly.
constexpr GeneratorDifference kRepeatedByParentheses[] = {
    {"ElementFilterMembership", "target"},
    {"FeatureMembership", "target"},
    {"FeatureValue", "target"},
    {"OwningMembership", "target"},
    {"ParameterMembership", "target"},
    {"ResultExpressionMembership", "target"},
    {"TransitionFeatureMembership", "target"},
};

const Subject& sysml() {
  static const Subject subject("sysml-oracle.json", NORVEX_GRAMMAR_SYSML_DIR, tree_sitter_sysml(),
                               kRepeatedByParentheses);
  return subject;
}

TEST(SysmlOracle, NodeTypesHaveTheFieldsAndChildTypesGiven) {
  check_node_types_have_the_fields_and_child_types_given(sysml());
}
TEST(SysmlOracle, NamedNodeTypesOfRulesAreExactlyTheGivenOnes) {
  check_named_node_types_of_rules_are_exactly_the_given_ones(sysml());
}
TEST(SysmlOracle, AliasesAreTheGivenOnes) { check_aliases_are_the_given_ones(sysml()); }
TEST(SysmlOracle, LanguageRecordHasTheGivenIdentity) {
  check_language_record_has_the_given_identity(sysml());
}
TEST(SysmlOracle, FieldsAreTheGivenOnes) { check_fields_are_the_given_ones(sysml()); }
TEST(SysmlOracle, KeywordsAndPunctuationAreTheGivenTokens) {
  check_keywords_and_punctuation_are_the_given_tokens(sysml());
}
TEST(SysmlOracle, NamesOtherCodeLooksUpExist) { check_names_other_code_looks_up_exist(sysml()); }

}  // namespace

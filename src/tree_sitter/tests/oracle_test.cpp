// Compares what the generated KerML grammar declares with data/kerml-oracle.json.

#include <gtest/gtest.h>

#include "oracle_checks.hpp"

using namespace tree_sitter::testing::oracle;

namespace {

constexpr GeneratorDifference kRepeatedByParentheses[] = {
    {"ElementFilterMembership", "target"},
    {"FeatureMembership", "target"},
    {"FeatureValue", "target"},
    {"OwningMembership", "target"},
    {"ResultExpressionMembership", "target"},
};

const Subject& kerml() {
  static const Subject subject("kerml-oracle.json", NORVEX_GRAMMAR_KERML_DIR, tree_sitter_kerml(),
                               kRepeatedByParentheses);
  return subject;
}

TEST(KermlOracle, NodeTypesHaveTheFieldsAndChildTypesGiven) {
  check_node_types_have_the_fields_and_child_types_given(kerml());
}
TEST(KermlOracle, NamedNodeTypesOfRulesAreExactlyTheGivenOnes) {
  check_named_node_types_of_rules_are_exactly_the_given_ones(kerml());
}
TEST(KermlOracle, AliasesAreTheGivenOnes) { check_aliases_are_the_given_ones(kerml()); }
TEST(KermlOracle, LanguageRecordHasTheGivenIdentity) {
  check_language_record_has_the_given_identity(kerml());
}
TEST(KermlOracle, FieldsAreTheGivenOnes) { check_fields_are_the_given_ones(kerml()); }
TEST(KermlOracle, KeywordsAndPunctuationAreTheGivenTokens) {
  check_keywords_and_punctuation_are_the_given_tokens(kerml());
}
TEST(KermlOracle, NamesOtherCodeLooksUpExist) { check_names_other_code_looks_up_exist(kerml()); }

}  // namespace

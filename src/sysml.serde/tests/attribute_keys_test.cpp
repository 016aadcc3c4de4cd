// The generated attribute keys: each named record is the table entry of its property.

#include "sysml.serde/generated/attribute_keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace norvex::sysml::serde {
namespace {

struct KeyCase {
  const AttributeKey& key;
  std::string_view standard_name;
  std::string_view internal_name;
  bool derived;
  bool optional;
  bool owned;
};

TEST(AttributeKeys, NamedRecordsAreTheirPropertiesEntries) {
  const KeyCase cases[] = {
      {keys::Element::element_id, "elementId", "element_id", false, false, false},
      {keys::Element::owned_relationship, "ownedRelationship", "owned_relationships", false, true, true},
      {keys::Element::documentation, "documentation", "documentation", true, true, false},
      {keys::Relationship::owned_related_element, "ownedRelatedElement", "owned_related_elements", false,
       true, true},
      {keys::Feature::is_nonunique, "isNonunique", "is_nonunique", true, false, false},
      {keys::InvocationExpression::operand, "operand", "operands", true, true, false},
      {keys::OperatorExpression::operator_, "operator", "operator_", false, false, false},
      {keys::Dependency::client, "client", "clients", false, false, false},
      {keys::FeatureMembership::owning_type, "owningType", "owning_type", true, false, false},
      {keys::Feature::owning_type, "owningType", "owning_type", true, true, false},
      {keys::CrossSubsetting::crossing_feature, "crossingFeature", "crossing_feature", true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.key.standard_name, c.standard_name);
    EXPECT_EQ(c.key.internal_name, c.internal_name) << c.standard_name;
    EXPECT_EQ(c.key.derived, c.derived) << c.standard_name;
    EXPECT_EQ(c.key.optional, c.optional) << c.standard_name;
    EXPECT_EQ(c.key.owned, c.owned) << c.standard_name;
    EXPECT_TRUE(c.key.filtered) << c.standard_name;
  }
  EXPECT_EQ(attribute_key_count, 416u);
  EXPECT_EQ(&keys::WhileLoopActionUsage::until_argument, &attribute_key_table.back());
  EXPECT_TRUE(std::all_of(attribute_key_table.begin(), attribute_key_table.end(),
                          [](const AttributeKey& key) { return key.filtered; }));
}

}  // namespace
}  // namespace norvex::sysml::serde

#include "sysml.model/feature_members.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::add_new_member;

class FeatureMembersTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = testing::new_document();
  Classifier& owner = add_new_member<Classifier>(*doc->root());
  Feature& feature = add_new_member<Feature>(owner, Types::FeatureMembership);

  template <class V>
  static std::vector<Element*> elements_of(const V& visitable) {
    std::vector<Element*> out;
    visitable.visit([&](const auto& value) { out.push_back(value.element); });
    return out;
  }
};

TEST_F(FeatureMembersTest, HeritageViewsKeepTheirRelationshipKind) {
  auto& general = add_new_member<Feature>(owner, Types::FeatureMembership);
  auto& redefined = add_new_member<Feature>(owner, Types::FeatureMembership);
  auto& type = add_new_member<Classifier>(owner);
  RelatedElementsAdapter<Type::HeritageContainer> heritage{feature, feature.heritage_container()};
  heritage.push_back(general, Types::Subsetting);
  heritage.push_back(redefined, Types::Redefinition);
  heritage.push_back(type, Types::FeatureTyping);

  EXPECT_EQ(elements_of(owned_redefinitions(feature)), std::vector<Element*>{&redefined});
  // A redefinition is a subsetting too.
  EXPECT_EQ(elements_of(owned_subsettings(feature)), (std::vector<Element*>{&general, &redefined}));
  EXPECT_EQ(elements_of(owned_typings(feature)), std::vector<Element*>{&type});
  EXPECT_TRUE(owned_feature_chainings(feature).empty());
}

TEST_F(FeatureMembersTest, ChainingFeaturesInChainOrder) {
  auto& a = add_new_member<Feature>(owner, Types::FeatureMembership);
  auto& b = add_new_member<Feature>(owner, Types::FeatureMembership);
  RelatedElementsAdapter<Type::TypeRelationshipsContainer> rows{feature,
                                                                feature.type_relationships_container()};
  rows.push_back(b, Types::FeatureChaining);
  rows.push_back(owner, Types::TypeFeaturing);
  rows.push_back(a, Types::FeatureChaining);
  EXPECT_EQ(elements_of(chaining_features(feature)), (std::vector<Element*>{&b, &a}));
  EXPECT_EQ(elements_of(owned_type_featurings(feature)), std::vector<Element*>{&owner});
  EXPECT_TRUE(owned_feature_invertings(feature).empty());
}

TEST_F(FeatureMembersTest, CrossFeatureFromTheSlotOrTheBody) {
  EXPECT_EQ(find_owned_cross_feature(feature), nullptr);
  // Multiplicities and features of other membership kinds are not cross features.
  add_new_member<MultiplicityRange>(feature);
  add_new_member<Feature>(feature, Types::FeatureMembership);
  EXPECT_EQ(find_owned_cross_feature(feature), nullptr);
  auto& body = add_new_member<Feature>(feature);
  EXPECT_EQ(find_owned_cross_feature(feature), &body);

  auto record = owned_cross_feature_member(feature).add_member_element();
  EXPECT_EQ(owned_cross_feature(feature), record.element.get());
  EXPECT_EQ(find_owned_cross_feature(feature), record.element.get());
  EXPECT_EQ(feature.cross_feature_member(), record.relationship.get());
}

}  // namespace
}  // namespace norvex::sysml

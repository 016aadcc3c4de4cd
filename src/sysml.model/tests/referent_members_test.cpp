#include "sysml.model/types/referent_members.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/tests/recording_visitor.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::add_new_member;
using testing::new_document;

class ReferentMembersTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document();
  FeatureReferenceExpression& expression = add_new_member<FeatureReferenceExpression>(*doc->root());
  Feature& a = add_new_member<Feature>(*doc->root());
  Feature& b = add_new_member<Feature>(*doc->root());

  std::vector<Element*> chain_of(const Feature& feature) {
    auto elements = feature.type_relationships_container().related_elements();
    return {elements.begin(), elements.end()};
  }
};

TEST_F(ReferentMembersTest, TheReferentSkipsParameterMemberships) {
  EXPECT_FALSE(has_referent(expression));
  EXPECT_EQ(referent(expression), nullptr);
  add_member(expression, doc->create<Feature>(), Types::ParameterMembership);
  EXPECT_FALSE(has_referent(expression));
  add_member(expression, a, Types::Membership);
  EXPECT_EQ(referent(expression), &a);
  EXPECT_EQ(referent_index(expression), 1u);
}

TEST_F(ReferentMembersTest, SettingReplacesAnOwnedReferentInPlace) {
  auto& owned = doc->create<Feature>();
  add_member(expression, owned, Types::OwningMembership);
  add_member(expression, doc->create<Feature>(), Types::ParameterMembership);
  auto row = set_referent(expression, a);
  EXPECT_EQ(row.relationship_type, Types::Membership);
  EXPECT_EQ(referent_index(expression), 0u);
  EXPECT_EQ(referent(expression), &a);
  EXPECT_FALSE(owned.is_alive());
  EXPECT_EQ(a.parent_element(), doc->root()->children().relationships()[1]);

  // Setting again reuses the plain membership.
  Membership* membership = referent_membership(expression);
  set_referent(expression, b);
  EXPECT_EQ(referent_membership(expression), membership);
  EXPECT_EQ(referent(expression), &b);

  auto& empty = add_new_member<FeatureReferenceExpression>(*doc->root());
  set_referent(empty, a);
  EXPECT_EQ(empty.children().size(), 1u);
  EXPECT_EQ(referent(empty), &a);
}

TEST_F(ReferentMembersTest, RemovingAndExtracting) {
  add_member(expression, a, Types::Membership);
  remove_referent(expression);
  EXPECT_FALSE(has_referent(expression));
  EXPECT_TRUE(a.is_alive());
  remove_referent(expression);

  auto& owned = doc->create<LiteralInteger>();
  set_owned_referent_expression(expression, owned);
  EXPECT_EQ(owned.parent_element(), referent_membership(expression));
  EXPECT_EQ(extract_referent(expression), &owned);
  EXPECT_TRUE(owned.is_alive());
  EXPECT_EQ(owned.parent_element(), nullptr);
  EXPECT_FALSE(has_referent(expression));
  EXPECT_EQ(extract_referent(expression), nullptr);
}

TEST_F(ReferentMembersTest, OwnedExpressionsByMetaclass) {
  auto row = set_owned_referent_expression(expression, Types::LiteralBoolean);
  EXPECT_EQ(row.relationship_type, Types::FeatureMembership);
  EXPECT_EQ(row.element->type_id(), Types::LiteralBoolean);
  EXPECT_EQ(referent(expression), row.element);
  EXPECT_THROW(set_owned_referent_expression(expression, Types::PartUsage), std::invalid_argument);
  EXPECT_THROW(set_owned_referent_expression(expression, static_cast<Types>(200)), std::invalid_argument);
  EXPECT_EQ(referent(expression), row.element);
}

TEST_F(ReferentMembersTest, ChainsReuseTheirOwnedFeature) {
  auto& chain_expression = add_new_member<FeatureChainExpression>(*doc->root());
  std::vector<Feature*> first{&a, &b};
  auto row = set_referent_chain(chain_expression, first);
  auto* feature = static_cast<Feature*>(row.element);
  EXPECT_EQ(row.relationship_type, Types::OwningMembership);
  EXPECT_EQ(chain_of(*feature), (std::vector<Element*>{&a, &b}));
  std::vector<Feature*> second{&b};
  auto again = set_referent_chain(chain_expression, second);
  EXPECT_EQ(again.element, feature);
  EXPECT_EQ(chain_of(*feature), std::vector<Element*>{&b});
  EXPECT_EQ(referent(chain_expression), feature);
}

TEST_F(ReferentMembersTest, AVisitorStoppingInTheBodyMissesTheResultExpression) {
  add_member(expression, a, Types::Membership);
  auto& result = doc->create<ResultExpressionMembership>();
  Element::take_ownership(expression, result);
  result.set_related_element(doc->create<LiteralInteger>(), RelatedElementOptions::owning());
  expression.set_result_expression_member(&result);
  testing::RecordingVisitor all;
  expression.visit_owned_c(all);
  ASSERT_EQ(all.seen.size(), 2u);
  EXPECT_EQ(all.seen.back(), &result);
  testing::RecordingVisitor first(1);
  expression.visit_owned_c(first);
  EXPECT_EQ(first.seen.size(), 1u);
}

TEST_F(ReferentMembersTest, AccessorHandlesWorkOnTheReferentRow) {
  const auto reader = referent_member(std::as_const(expression));
  auto editor = referent_member(expression);
  EXPECT_FALSE(reader.has_value());
  EXPECT_EQ(reader.member_element(), nullptr);
  EXPECT_FALSE(reader.index());
  EXPECT_FALSE(reader.row());
  add_member(expression, doc->create<Feature>(), Types::ParameterMembership);
  auto row = editor.set_member_element(a);
  EXPECT_TRUE(reader.has_value());
  EXPECT_EQ(reader.member_element(), &a);
  EXPECT_EQ(reader.membership(), row.relationship);
  EXPECT_EQ(reader.index(), std::optional<std::size_t>{1});
  auto found = reader.row();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->relationship, row.relationship);
  EXPECT_EQ(found->element, &a);
  EXPECT_EQ(found->relationship_type, Types::Membership);
  auto owned = editor.set_owned_expression(Types::LiteralBoolean);
  EXPECT_EQ(reader.member_element(), owned.element);
  EXPECT_EQ(editor.extract_member_element(), owned.element);
  EXPECT_FALSE(reader.has_value());
  EXPECT_EQ(owned.element->parent(), nullptr);

  auto& chain = add_new_member<FeatureChainExpression>(*doc->root());
  std::vector<Feature*> features{&a, &b};
  auto target = target_feature_member(chain).set_member_element_chain(features);
  EXPECT_EQ(target_feature_member(std::as_const(chain)).member_element(), target.element);
  EXPECT_EQ(chain_of(static_cast<Feature&>(*target.element)), (std::vector<Element*>{&a, &b}));
  target_feature_member(chain).remove_member_element();
  EXPECT_FALSE(target_feature_member(chain).has_value());
}

TEST_F(ReferentMembersTest, ClearingTheCachedResultTypeGivesBackTheForeignDocument) {
  Ref<SysMLDocument> library = new_document("memory://library.sysml");
  auto& type = add_new_member<DataType>(*library->root());
  const auto count = library->use_count();
  expression.set_cached_result_type({&type, true});
  EXPECT_EQ(library->use_count(), count + 1);
  expression.clear_cached_result_type();
  EXPECT_FALSE(expression.cached_result_type());
  EXPECT_FALSE(expression.cached_result_type().guard);
  EXPECT_EQ(library->use_count(), count);
  expression.clear_cached_result_type();
  EXPECT_EQ(library->use_count(), count);
}

}  // namespace
}  // namespace norvex::sysml

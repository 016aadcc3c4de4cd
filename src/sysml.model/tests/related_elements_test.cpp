#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using detail::RelatedElements;
using norvex::testing::expect_contract_failure;
using testing::add_member;
using testing::add_new_member;
using testing::children;
using testing::new_document;

using RelatedElementsTest = testing::ModelTest;

std::vector<Element*> related(const GenericRelatedElements& c) {
  return {c.related_elements().begin(), c.related_elements().end()};
}
std::vector<Types> kinds(const GenericRelatedElements& c) {
  return {c.relationship_types().begin(), c.relationship_types().end()};
}

TEST_F(RelatedElementsTest, ContainerRowsKeepKindsInStep) {
  auto doc = new_document();
  auto& ns = doc->create<Namespace>();
  GenericRelatedElements rows;
  auto& m1 = doc->create<OwningMembership>();
  auto& m2 = doc->create<FeatureMembership>();
  auto& e1 = doc->create<Namespace>();
  auto& e2 = doc->create<Feature>();
  auto& e3 = doc->create<PartUsage>();
  auto* resource = doc->memory_resource();
  EXPECT_FALSE(rows.remove_at(0).has_value());
  rows.push_back(m1, e1, resource);
  rows.push_back(m2, e2);
  rows.insert(0, m2, e3);
  EXPECT_EQ(related(rows), (std::vector<Element*>{&e3, &e1, &e2}));
  EXPECT_EQ(kinds(rows), (std::vector<Types>{Types::FeatureMembership, Types::OwningMembership,
                                             Types::FeatureMembership}));
  EXPECT_EQ(rows.related_element_types()[0], Types::PartUsage);

  std::optional<GenericRelatedElements::size_type> hint = 1;  // stale: row 1 is m1
  EXPECT_EQ(rows.replace_related_element_unchecked(m2, e1, hint).get(), &e3);
  EXPECT_EQ(hint, 0u);
  EXPECT_EQ(rows.related_element_types()[0], Types::Namespace);
  EXPECT_FALSE(rows.replace_related_element_unchecked(m2, e2, hint, &e3).has_value());
  EXPECT_EQ(rows.related_elements()[0], &e1);

  EXPECT_EQ(rows.remove_relationship(m2).get(), &e1);
  EXPECT_EQ(related(rows), (std::vector<Element*>{&e1, &e2}));
  EXPECT_EQ(rows.remove_element(e2).get(), &e2);
  EXPECT_FALSE(rows.remove_element(e3).has_value());
  (void)ns;
}

TEST_F(RelatedElementsTest, ContainerContracts) {
  auto doc = new_document();
  GenericRelatedElements rows;
  auto& membership = doc->create<FeatureMembership>();
  auto& feature = doc->create<Feature>();
  auto& comment = doc->create<Comment>();
  auto failure = expect_contract_failure([&] { rows.push_back(membership, comment); });
  EXPECT_EQ(failure.message,
            "Invalid target type Comment for relationship FeatureMembership, expected one of [Feature].");
  rows.push_back(membership, feature);
  failure = expect_contract_failure([&] { rows.replace_at_unchecked(1, membership, feature); });
  EXPECT_EQ(failure.condition, "Precondition failed: index < size()");
  EXPECT_EQ(failure.message, "Index 1 is out of bounds for size 1");
  Namespace::ChildrenContainer typed;
  auto& specialization = doc->create<Specialization>();
  auto& type = doc->create<Type>();
  failure = expect_contract_failure([&] { typed.runtime_push_back(specialization, type); });
  EXPECT_EQ(failure.message, "Invalid relationship type Specialization");
}

TEST_F(RelatedElementsTest, PushBackAttachesAndNotifies) {
  auto doc = new_document();
  Namespace& root = *doc->root();
  auto& part = doc->create<PartUsage>();
  part.set_declared_name(StringID("p"));
  auto result = children(root).push_back(part, Types::FeatureMembership);
  EXPECT_EQ(result.relationship_type, Types::FeatureMembership);
  EXPECT_EQ(result.element_type, Types::PartUsage);
  auto& membership = static_cast<Membership&>(*result.relationship);
  EXPECT_EQ(membership.parent_element(), &root);
  EXPECT_EQ(membership.owned_member_element(), &part);
  EXPECT_EQ(part.parent_element(), &membership);
  EXPECT_EQ(root.find_member(StringID("p")).get(), &membership);

  auto& target = doc->create<Namespace>();
  auto referencing = children(root).push_back(target, Types::Membership);
  auto& plain = static_cast<Membership&>(*referencing.relationship);
  EXPECT_EQ(plain.member_element(), &target);
  EXPECT_EQ(plain.owned_member_element(), nullptr);
  EXPECT_FALSE(plain.member_end().link.is_none());
  EXPECT_EQ(target.parent_element(), nullptr);
}

TEST_F(RelatedElementsTest, CheckedInsertionsRefuseWrongKinds) {
  auto doc = new_document();
  Namespace& root = *doc->root();
  auto& comment = doc->create<Comment>();
  auto failure =
      expect_contract_failure([&] { children(root).push_back(comment, Types::FeatureMembership); });
  EXPECT_EQ(failure.message, "Invalid FeatureMembership target type Comment, expected Feature");
  EXPECT_EQ(failure.condition, "Precondition failed: is_valid_relationship_target(relationship, element)");

  auto& type = doc->create<Type>();
  failure = expect_contract_failure([&] { children(root).push_back(type, Types::Specialization); });
  EXPECT_EQ(
      failure.message,
      "Invalid relationship type Specialization, expected MembershipImport | NamespaceImport | Membership");
  EXPECT_EQ(failure.condition,
            "Precondition failed: RelatedElements::check_valid_relationship_type(relationship, config)");

  failure = expect_contract_failure([&] {
    RelatedElements::assert_related_element_types(Types::Membership, Namespace::ChildrenContainer::config(),
                                                  Types::Namespace, detail::Ownership::automatic, true);
  });
  EXPECT_EQ(failure.message, "Only OwningMembership or Annotation can own their targets, got Membership");
  EXPECT_EQ(failure.condition,
            "Precondition failed: RelatedElements::check_valid_ownership(relationship, ownership, must_own)");
  RelatedElements::assert_related_element_types(Types::OwningMembership,
                                                Namespace::ChildrenContainer::config(), Types::Namespace,
                                                detail::Ownership::automatic, true);
  EXPECT_TRUE(root.children().empty());

  RelatedElementsAdapter<Type::HeritageContainer> heritage{type, type.heritage_container()};
  failure = expect_contract_failure([&] { heritage.push_back(comment, Types::Specialization); });
  EXPECT_EQ(failure.message, "Invalid target type Comment, expected Type");
}

TEST_F(RelatedElementsTest, InsertAndEmplace) {
  auto doc = new_document();
  Namespace& root = *doc->root();
  auto& a = add_new_member<Namespace>(root);
  auto inserted = children(root).insert(0, doc->create<Namespace>(), Types::OwningMembership);
  auto emplaced = children(root).emplace_back(Types::PartUsage, Types::FeatureMembership);
  EXPECT_EQ(related(root.children()), (std::vector<Element*>{inserted.element, &a, emplaced.element}));
  EXPECT_EQ(emplaced.element->type_id(), Types::PartUsage);
  EXPECT_EQ(emplaced.element->parent_element(), emplaced.relationship);
}

TEST_F(RelatedElementsTest, ReplaceAt) {
  auto doc = new_document();
  Namespace& root = *doc->root();
  auto& first = add_new_member<Feature>(root, Types::FeatureMembership);
  Relationship* membership = first.parent_element()->try_cast<Relationship>();

  // The same relationship kind and element: nothing happens.
  auto same = children(root).replace_at(0, first, Types::FeatureMembership);
  EXPECT_EQ(same.relationship, membership);
  EXPECT_TRUE(first.is_alive());

  // The same kind, another element: the old one is released unless kept.
  auto& second = doc->create<Feature>();
  auto reused = children(root).replace_at(0, second, Types::FeatureMembership);
  EXPECT_EQ(reused.relationship, membership);
  EXPECT_FALSE(first.is_alive());
  EXPECT_EQ(second.parent_element(), membership);

  // Another kind: a new relationship, the old one and its element released.
  auto& third = doc->create<Feature>();
  auto replaced = children(root).replace_at(0, third, Types::OwningMembership);
  EXPECT_NE(replaced.relationship, membership);
  EXPECT_FALSE(membership->is_alive());
  EXPECT_FALSE(second.is_alive());
  EXPECT_EQ(kinds(root.children()), (std::vector<Types>{Types::OwningMembership}));

  // With keep, the old element survives, detached.
  auto& fourth = doc->create<Feature>();
  children(root).replace_at(0, fourth, Types::OwningMembership, true);
  EXPECT_TRUE(third.is_alive());
  EXPECT_EQ(third.parent_element(), nullptr);

  // An index at or beyond the size appends.
  auto& fifth = doc->create<Feature>();
  children(root).replace_at(7, fifth, Types::OwningMembership);
  EXPECT_EQ(related(root.children()), (std::vector<Element*>{&fourth, &fifth}));
}

TEST_F(RelatedElementsTest, EraseAndClear) {
  auto doc = new_document();
  Namespace& root = *doc->root();
  auto& a = add_new_member<Namespace>(root);
  auto& b = add_new_member<Namespace>(root);
  auto& c = add_new_member<Namespace>(root);
  a.set_declared_name(StringID("a"));
  auto& stranger = doc->create<Namespace>();
  EXPECT_FALSE(children(root).erase_element(stranger).has_value());
  EXPECT_FALSE(children(root).erase_at(5).has_value());
  EXPECT_EQ(children(root).erase_element(b).get(), &b);
  EXPECT_FALSE(b.is_alive());
  EXPECT_EQ(related(root.children()), (std::vector<Element*>{&a, &c}));
  EXPECT_EQ(children(root).erase_at(0, true).get(), &a);
  EXPECT_TRUE(a.is_alive());
  EXPECT_FALSE(root.find_member(StringID("a")).has_value());
  children(root).clear();
  EXPECT_TRUE(root.children().empty());
  EXPECT_FALSE(c.is_alive());
}

TEST_F(RelatedElementsTest, ReplacingAnEndNonNotifyingTouchesOnlyTheRow) {
  auto doc = new_document();
  Namespace& root = *doc->root();
  auto& a = add_new_member<Namespace>(root);
  a.set_declared_name(StringID("a"));
  auto& membership = *a.parent_element()->try_cast<Relationship>();
  auto& b = doc->create<Namespace>();
  auto previous = children(root).runtime_replace_relationship_end_non_notifying(membership, b);
  EXPECT_EQ(previous.get(), &a);
  EXPECT_EQ(root.children().related_elements()[0], &b);
  EXPECT_EQ(a.parent_element(), &membership);
  EXPECT_EQ(root.find_member(StringID("a")).get(), &membership);
}

TEST_F(RelatedElementsTest, FeatureChains) {
  auto doc = new_document();
  auto& owner = doc->create<Feature>();
  std::vector<Feature*> chain{&doc->create<Feature>(), &doc->create<Feature>(), &doc->create<Feature>()};
  auto result = RelatedElements::push_back_chain(
      {owner, owner.heritage_container(), Types::Subsetting, std::span<Feature* const>{chain}});
  EXPECT_EQ(result.relationship_type, Types::Subsetting);
  auto& chaining_feature = static_cast<Feature&>(*result.element);
  EXPECT_EQ(chaining_feature.type_id(), Types::Feature);
  EXPECT_EQ(chaining_feature.parent_element(), result.relationship);
  const auto& chainings = chaining_feature.type_relationships_container();
  EXPECT_EQ(related(chainings), (std::vector<Element*>{chain[0], chain[1], chain[2]}));
  for (std::size_t i = 0; i < chainings.size(); ++i) {
    auto& chaining = static_cast<detail::DeclarationRelationship&>(chainings.relationship(i));
    EXPECT_EQ(chaining.type_id(), Types::FeatureChaining);
    EXPECT_FALSE(chaining.target_end().link.is_none());  // referenced, not owned
    EXPECT_EQ(chain[i]->parent_element(), nullptr);
  }
  auto failure = expect_contract_failure([&] {
    RelatedElements::push_back_chain({owner, owner.heritage_container(), Types::FeatureTyping, {}});
  });
  EXPECT_EQ(failure.message, "FeatureTyping cannot be chained");
}

TEST_F(RelatedElementsTest, FilterPackages) {
  auto doc = new_document();
  Namespace& root = *doc->root();
  auto result = RelatedElements::emplace_filter_package(
      {root, root.children(), Namespace::ChildrenContainer::config(), detail::Ownership::automatic});
  EXPECT_EQ(result.relationship_type, Types::NamespaceImport);
  EXPECT_EQ(result.element->type_id(), Types::Package);
  EXPECT_EQ(result.element->parent_element(), result.relationship);
}

}  // namespace
}  // namespace norvex::sysml

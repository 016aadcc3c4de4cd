#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "sysml.model/placeholders.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/types/flag_layout.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::add_new_member;
using testing::children;
using testing::new_document;

using MembershipTest = testing::ModelTest;

TEST_F(MembershipTest, OverwritingAReferencedMemberReleasesTheOldDocument) {
  auto first = new_document("memory://first.sysml");
  auto second = new_document("memory://second.sysml");
  auto referrer = new_document("memory://referrer.sysml");
  auto& a = add_new_member<Feature>(*first->root(), Types::FeatureMembership);
  auto& b = add_new_member<Feature>(*second->root(), Types::FeatureMembership);
  const auto first_count = first->use_count();
  const auto second_count = second->use_count();

  auto& alias = add_member(*referrer->root(), a, Types::Membership);
  testing::settle({first.get(), second.get(), referrer.get()});
  EXPECT_EQ(first->use_count(), first_count + 1);

  alias.set_related_element(b, RelatedElementOptions::referencing());
  testing::settle({first.get(), second.get(), referrer.get()});
  EXPECT_EQ(alias.member_element(), &b);
  EXPECT_EQ(first->use_count(), first_count);
  EXPECT_FALSE(first->has_incoming_references(*referrer));
  EXPECT_EQ(second->use_count(), second_count + 1);

  alias.remove_target(false);
  testing::settle({first.get(), second.get(), referrer.get()});
  EXPECT_EQ(second->use_count(), second_count);
}

TEST_F(MembershipTest, OverwritingAnyReferencedEndReleasesTheOldDocument) {
  for (Types kind : {Types::NamespaceImport, Types::Subsetting, Types::Unioning}) {
    auto first = new_document("memory://first.sysml");
    auto second = new_document("memory://second.sysml");
    auto referrer = new_document("memory://referrer.sysml");
    auto& a = add_new_member<Feature>(*first->root(), Types::FeatureMembership);
    auto& b = add_new_member<Feature>(*second->root(), Types::FeatureMembership);
    const auto first_count = first->use_count();
    const auto second_count = second->use_count();
    auto& relationship = static_cast<Relationship&>(referrer->construct(kind));
    relationship.set_related_element(a, RelatedElementOptions::referencing());
    testing::settle({first.get(), second.get(), referrer.get()});
    EXPECT_EQ(first->use_count(), first_count + 1) << type_name(kind);
    relationship.set_related_element(b, RelatedElementOptions::referencing());
    testing::settle({first.get(), second.get(), referrer.get()});
    EXPECT_EQ(relationship.target_element(), &b) << type_name(kind);
    EXPECT_EQ(first->use_count(), first_count) << type_name(kind);
    EXPECT_EQ(second->use_count(), second_count + 1) << type_name(kind);
    relationship.remove_target(false);
    testing::settle({first.get(), second.get(), referrer.get()});
    EXPECT_EQ(second->use_count(), second_count) << type_name(kind);
  }
}

TEST_F(MembershipTest, AVanishedMemberIsReplacedByThePlaceholderFeature) {
  auto target = new_document("memory://target.sysml");
  auto referrer = new_document("memory://referrer.sysml");
  auto& feature = add_new_member<Feature>(*target->root(), Types::FeatureMembership);
  const auto target_count = target->use_count();
  const auto placeholder_count = placeholder_document()->use_count();
  auto& alias = add_member(*referrer->root(), feature, Types::Membership);
  testing::settle({target.get(), referrer.get()});

  target->release_element(*feature.parent_element());
  testing::settle({target.get(), referrer.get()});
  Element* placeholder = placeholder_feature_reference().get();
  EXPECT_EQ(alias.member_element(), placeholder);
  EXPECT_FALSE(alias.member_end().link.is_none());
  ASSERT_EQ(referrer->root()->children().size(), 1u);
  EXPECT_EQ(referrer->root()->children().related_elements()[0], placeholder);
  EXPECT_EQ(referrer->root()->children().related_element_types()[0], Types::Feature);
  EXPECT_EQ(target->use_count(), target_count);
  EXPECT_EQ(placeholder_document()->use_count(), placeholder_count + 1);

  alias.remove_target(false);
  EXPECT_EQ(placeholder_document()->use_count(), placeholder_count);
}

TEST_F(MembershipTest, AReferentHeldInASlotIsRepointedWithoutTheChildren) {
  auto target = new_document("memory://target.sysml");
  auto referrer = new_document("memory://referrer.sysml");
  auto& feature = add_new_member<Feature>(*target->root(), Types::FeatureMembership);
  auto& assignment = add_new_member<AssignmentActionUsage>(*referrer->root(), Types::FeatureMembership);
  auto& referent = referrer->create<Membership>();
  Element::take_ownership(assignment, referent);
  assignment.set_referent_member(&referent);
  referent.set_related_element(feature, RelatedElementOptions::referencing());
  testing::settle({target.get(), referrer.get()});

  target->release_element(*feature.parent_element());
  testing::settle({target.get(), referrer.get()});
  EXPECT_EQ(referent.member_element(), placeholder_feature_reference().get());
  EXPECT_EQ(assignment.children().size(), 0u);
  referent.remove_target(false);
}

TEST_F(MembershipTest, ReferencesHeldInOtherSlotsAreRepointedWithoutTheChildren) {
  auto target = new_document("memory://target.sysml");
  auto referrer = new_document("memory://referrer.sysml");
  auto& feature = add_new_member<Feature>(*target->root(), Types::FeatureMembership);
  // The referenced element of a metadata access expression and the source of a transition.
  auto& access = add_new_member<MetadataAccessExpression>(*referrer->root(), Types::FeatureMembership);
  auto& transition = add_new_member<TransitionUsage>(*referrer->root(), Types::FeatureMembership);
  std::pair<Namespace*, std::function<void(Relationship*)>> holders[] = {
      {&access, [&](Relationship* r) { access.set_referenced_element_member(r); }},
      {&transition, [&](Relationship* r) { transition.set_source_member(r); }},
  };
  std::vector<Membership*> held;
  for (auto& [owner, hold] : holders) {
    auto& membership = referrer->create<Membership>();
    Element::take_ownership(*owner, membership);
    hold(&membership);
    membership.set_related_element(feature, RelatedElementOptions::referencing());
    held.push_back(&membership);
  }
  testing::settle({target.get(), referrer.get()});

  target->release_element(*feature.parent_element());
  testing::settle({target.get(), referrer.get()});
  for (Membership* membership : held) {
    EXPECT_EQ(membership->member_element(), placeholder_feature_reference().get());
    membership->remove_target(false);
  }
  EXPECT_EQ(access.children().size(), 0u);
  EXPECT_EQ(transition.children().size(), 0u);
}

TEST_F(MembershipTest, MemberNames) {
  auto doc = new_document();
  auto& feature = add_new_member<Feature>(*doc->root(), Types::FeatureMembership);
  feature.set_declared_name(StringID("engine"));
  feature.set_declared_short_name(StringID("e"));
  auto& owning = static_cast<Membership&>(*feature.parent_element());
  auto& alias = add_member(*doc->root(), feature, Types::Membership);
  alias.set_declared_name(StringID("motor"));
  auto& empty = doc->create<OwningMembership>();

  struct Case {
    const Membership* membership;
    std::optional<StringID> name;
    std::optional<StringID> short_name;
  };
  const Case cases[]{
      {&owning, StringID("engine"), StringID("e")},
      {&alias, StringID("motor"), std::nullopt},
      {&empty, std::nullopt, std::nullopt},
  };
  EXPECT_EQ(owning.member_element_id(), feature.element_id());
  EXPECT_EQ(alias.member_element_id(), feature.element_id());
  EXPECT_TRUE(empty.member_element_id().is_nil());
  for (const auto& c : cases) {
    EXPECT_EQ(c.membership->member_name(), c.name) << type_name(c.membership->type_id());
    EXPECT_EQ(c.membership->member_short_name(), c.short_name) << type_name(c.membership->type_id());
  }
  alias.remove_target(false);
}

TEST_F(MembershipTest, InitialNodeFlag) {
  auto doc = new_document();
  struct Case {
    Types kind;
    const char* name;
    bool expected;
  };
  const Case cases[]{
      {Types::Membership, nullptr, true},
      {Types::Membership, "start", false},
      {Types::OwningMembership, nullptr, false},
      {Types::FeatureMembership, nullptr, false},
  };
  for (const auto& c : cases) {
    auto& membership = static_cast<Membership&>(doc->construct(c.kind));
    if (c.name != nullptr) membership.set_declared_short_name(StringID(c.name));
    EXPECT_FALSE(membership.is_initial_node());
    membership.set_is_initial_node(true);
    EXPECT_EQ(membership.is_initial_node(), c.expected) << type_name(c.kind);
    EXPECT_NE(membership.flag_byte(0) & flags::initial_node, 0);
    membership.set_is_initial_node(false);
    EXPECT_FALSE(membership.is_initial_node());
  }
}

TEST_F(MembershipTest, OwningNamespace) {
  auto doc = new_document();
  auto& feature = add_new_member<Feature>(*doc->root(), Types::FeatureMembership);
  auto& inside = static_cast<Membership&>(*feature.parent_element());
  EXPECT_EQ(inside.membership_owning_namespace(), doc->root());
  auto& dependency = doc->create<Dependency>();
  auto& loose = doc->create<OwningMembership>();
  Element::take_ownership(dependency, loose);
  EXPECT_EQ(loose.membership_owning_namespace(), nullptr);
  EXPECT_EQ(loose.source_element(), &dependency);
}

TEST_F(MembershipTest, NewMembershipsStartEmptyAndPublic) {
  auto doc = new_document();
  for (std::size_t i = 0; i < metaclass_count; ++i) {
    auto type = static_cast<Types>(i);
    if (!is_subtype_of(type, Types::Membership)) continue;
    auto& membership = static_cast<Membership&>(doc->construct(type));
    EXPECT_EQ(membership.member_element(), nullptr) << type_name(type);
    EXPECT_TRUE(membership.member_end().link.is_none()) << type_name(type);
    EXPECT_TRUE(membership.owned_relationships_list().empty()) << type_name(type);
    EXPECT_EQ(membership.visibility(), VisibilityKind::Public) << type_name(type);
    EXPECT_FALSE(membership.has_visibility()) << type_name(type);
    const std::uint8_t kind =
        type == Types::RequirementVerificationMembership || type == Types::FramedConcernMembership ? 1 : 0;
    EXPECT_EQ(membership.flag_byte(3) & flags::membership_kind, kind) << type_name(type);
  }
}

TEST_F(MembershipTest, RemovingOneOfTwoNamesakesKeepsTheOther) {
  for (int removed : {0, 1}) {
    auto doc = new_document();
    Namespace& root = *doc->root();
    auto& first = doc->create<Feature>();
    first.set_declared_name(StringID("x"));
    auto& second = doc->create<Feature>();
    second.set_declared_name(StringID("x"));
    add_member(root, first, Types::FeatureMembership);
    add_member(root, second, Types::FeatureMembership);
    Feature& gone = removed == 0 ? first : second;
    Feature& kept = removed == 0 ? second : first;
    children(root).erase_element(gone);
    ASSERT_TRUE(root.find_member(StringID("x"))) << removed;
    EXPECT_EQ(root.find_member(StringID("x")).get(), kept.owning_relationship().get()) << removed;
  }
}

TEST_F(MembershipTest, RemovingTheTarget) {
  auto doc = new_document();
  for (bool keep : {false, true}) {
    auto& feature = add_new_member<Feature>(*doc->root(), Types::FeatureMembership);
    auto& membership = static_cast<Membership&>(*feature.parent_element());
    membership.remove_target(keep);
    EXPECT_EQ(membership.member_element(), nullptr);
    EXPECT_TRUE(membership.member_end().link.is_none());
    EXPECT_EQ(feature.parent_element(), nullptr);
    EXPECT_EQ(feature.is_alive(), keep);
    membership.remove_target(false);  // nothing left to remove
    EXPECT_TRUE(membership.member_end().empty());
  }
}

TEST_F(MembershipTest, AllOwnedVisitsTheMemberFirst) {
  auto doc = new_document();
  auto& feature = add_new_member<Feature>(*doc->root(), Types::FeatureMembership);
  auto& membership = static_cast<Membership&>(*feature.parent_element());
  auto& body = doc->create<Subsetting>();
  Element::take_ownership(membership, body);
  membership.owned_relationships_list().push_back(
      body, NodeRefVector<Element>::allocator_type(doc->memory_resource()));

  struct Collect final : ChildrenVisitor {
    std::vector<const Element*> seen;
    bool stop_after_first = false;
    VisitAction visit(std::span<Element* const> elements) override {
      seen.insert(seen.end(), elements.begin(), elements.end());
      return action = stop_after_first ? VisitAction::Stop : VisitAction::Continue;
    }
    VisitAction visit(const NodeRefVector<Element>& v) override { return visit(v.elements()); }
    VisitAction visit(const GenericRelatedElements& r) override { return visit(r.relationships()); }
  };
  Collect all;
  membership.visit_all_owned(all);
  EXPECT_EQ(all.seen, (std::vector<const Element*>{&feature, &body}));
  Collect first;
  first.stop_after_first = true;
  EXPECT_EQ(membership.visit_all_owned(first), VisitAction::Stop);
  EXPECT_EQ(first.seen, std::vector<const Element*>{&feature});

  // A plain membership does not own its member and visits only its body.
  auto& alias = add_member(*doc->root(), feature, Types::Membership);
  Collect plain;
  alias.visit_all_owned(plain);
  EXPECT_TRUE(plain.seen.empty());
}

}  // namespace
}  // namespace norvex::sysml

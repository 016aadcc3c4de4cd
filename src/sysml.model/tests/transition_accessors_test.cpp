#include "sysml.model/types/transition_accessors.hpp"

#include <gtest/gtest.h>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/tests/recording_visitor.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/flag_layout.hpp"

namespace norvex::sysml {
namespace {

using testing::relate;

using testing::add_new_member;
using testing::new_document;

class TransitionAccessorsTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document();
  TransitionUsage& transition = add_new_member<TransitionUsage>(*doc->root(), Types::FeatureMembership);

  // A membership of the kind owned by the transition and owning a new element of `member`.
  Relationship& slot(Types member, Types kind = Types::OwningMembership) {
    return slot_with(doc->construct(member), kind);
  }
  Relationship& slot_with(Element& member, Types kind = Types::OwningMembership) {
    auto& relationship = static_cast<Relationship&>(doc->construct(kind));
    Element::take_ownership(transition, relationship);
    relationship.set_related_element(member, RelatedElementOptions::owning());
    return relationship;
  }
  // A referencing membership to `member`, as the source slot holds it.
  Relationship& reference(Element& member) {
    auto& relationship = doc->create<Membership>();
    Element::take_ownership(transition, relationship);
    relationship.set_related_element(member, RelatedElementOptions::referencing());
    return relationship;
  }
  // A succession whose two declared ends reference `first` and `second`.
  SuccessionAsUsage& succession(Feature& first, Feature& second) {
    auto& s = doc->create<SuccessionAsUsage>();
    auto ends = connector_ends(s);
    relate(*ends.push_back_new()->feature, first, Types::ReferenceSubsetting);
    relate(*ends.push_back_new()->feature, second, Types::ReferenceSubsetting);
    for (Element* end : ends.end_features()) end->set_flag_bits(6, 1, 1);
    return s;
  }
};

TEST_F(TransitionAccessorsTest, AnEmptyTransitionHasNothing) {
  EXPECT_EQ(transition_source(transition), nullptr);
  EXPECT_EQ(transition_target(transition), nullptr);
  EXPECT_EQ(trigger_action(transition), nullptr);
  EXPECT_EQ(guard_expression(transition), nullptr);
  EXPECT_EQ(effect_action(transition), nullptr);
  EXPECT_EQ(transition_payload(transition), nullptr);
  EXPECT_TRUE(has_no_source_or_guard(transition));
}

TEST_F(TransitionAccessorsTest, SourceAndTargetAreActions) {
  auto& from = add_new_member<ActionUsage>(*doc->root(), Types::FeatureMembership);
  auto& to = add_new_member<StateUsage>(*doc->root(), Types::FeatureMembership);
  transition.set_source_member(&reference(from));
  auto& s = succession(from, to);
  transition.set_succession_member(&slot_with(s, Types::FeatureMembership));
  EXPECT_EQ(transition_source(transition), &from);
  EXPECT_EQ(transition_succession(transition), &s);
  EXPECT_EQ(transition_target(transition), &to);
  EXPECT_FALSE(has_no_source_or_guard(transition));

  auto& attribute = add_new_member<AttributeUsage>(*doc->root(), Types::FeatureMembership);
  transition.set_succession_member(&slot_with(succession(from, attribute), Types::FeatureMembership));
  EXPECT_EQ(transition_target(transition), nullptr);
  transition.set_source_member(&reference(attribute));
  EXPECT_EQ(transition_source(transition), nullptr);
}

TEST_F(TransitionAccessorsTest, ASourceChainResolvesToItsLastFeature) {
  struct Case {
    Types last;
    bool found;
  };
  for (const Case& c : {Case{Types::ActionUsage, true}, Case{Types::AttributeUsage, false}}) {
    auto& a = add_new_member<PartUsage>(*doc->root(), Types::FeatureMembership);
    auto& b = static_cast<Feature&>(doc->construct(c.last));
    testing::add_member(*doc->root(), b, Types::FeatureMembership);
    auto& chain = add_new_member<Feature>(*doc->root(), Types::FeatureMembership);
    RelatedElementsAdapter<Type::TypeRelationshipsContainer> rows{chain,
                                                                  chain.type_relationships_container()};
    rows.push_back(a, Types::FeatureChaining);
    rows.push_back(b, Types::FeatureChaining);
    transition.set_source_member(&reference(chain));
    EXPECT_EQ(transition_source(transition), c.found ? &b : nullptr) << type_name(c.last);
  }
}

TEST_F(TransitionAccessorsTest, SlotsAdmitTheirKindsOnly) {
  struct Case {
    Types member;
    void (*set)(TransitionUsage&, Relationship*);
    Element* (*get)(const TransitionUsage&);
    bool admitted;
  };
  auto trigger = [](const TransitionUsage& t) -> Element* { return trigger_action(t); };
  auto guard = [](const TransitionUsage& t) -> Element* { return guard_expression(t); };
  auto effect = [](const TransitionUsage& t) -> Element* { return effect_action(t); };
  auto payload = [](const TransitionUsage& t) -> Element* { return transition_payload(t); };
  auto link = [](const TransitionUsage& t) -> Element* { return transition_link(t); };
  auto link_source = [](const TransitionUsage& t) -> Element* { return transition_link_source(t); };
  const Case cases[] = {
      {Types::AcceptActionUsage, [](TransitionUsage& t, Relationship* r) { t.set_trigger_action_member(r); },
       trigger, true},
      {Types::ActionUsage, [](TransitionUsage& t, Relationship* r) { t.set_trigger_action_member(r); },
       trigger, false},
      {Types::LiteralBoolean, [](TransitionUsage& t, Relationship* r) { t.set_guard_expression_member(r); },
       guard, true},
      {Types::Feature, [](TransitionUsage& t, Relationship* r) { t.set_guard_expression_member(r); }, guard,
       false},
      {Types::SendActionUsage, [](TransitionUsage& t, Relationship* r) { t.set_effect_action_member(r); },
       effect, true},
      {Types::Expression, [](TransitionUsage& t, Relationship* r) { t.set_effect_action_member(r); }, effect,
       false},
      {Types::ReferenceUsage, [](TransitionUsage& t, Relationship* r) { t.set_payload_member(r); }, payload,
       true},
      {Types::AttributeUsage, [](TransitionUsage& t, Relationship* r) { t.set_payload_member(r); }, payload,
       false},
      {Types::ReferenceUsage, [](TransitionUsage& t, Relationship* r) { t.set_transition_link_member(r); },
       link, true},
      {Types::ReferenceUsage,
       [](TransitionUsage& t, Relationship* r) { t.set_transition_link_source_member(r); }, link_source,
       true},
  };
  for (const Case& c : cases) {
    Relationship& member = slot(c.member, Types::TransitionFeatureMembership);
    c.set(transition, &member);
    Element* expected = c.admitted ? static_cast<Membership&>(member).member_element() : nullptr;
    EXPECT_EQ(c.get(transition), expected) << type_name(c.member);
  }
}

TEST_F(TransitionAccessorsTest, TransitionFeatureMembershipKindAndFeature) {
  auto& membership =
      static_cast<TransitionFeatureMembership&>(slot(Types::ActionUsage, Types::TransitionFeatureMembership));
  EXPECT_EQ(transition_feature_kind(membership), TransitionFeatureKind::trigger);
  const std::uint8_t before = membership.flag_byte(3) & ~flags::membership_kind;
  for (auto kind :
       {TransitionFeatureKind::effect, TransitionFeatureKind::guard, TransitionFeatureKind::trigger}) {
    set_transition_feature_kind(membership, kind);
    EXPECT_EQ(transition_feature_kind(membership), kind);
    EXPECT_EQ(membership.flag_byte(3) & ~flags::membership_kind, before);
  }
  EXPECT_EQ(transition_feature(membership), membership.member_element());
  auto& attribute = static_cast<TransitionFeatureMembership&>(
      slot(Types::AttributeUsage, Types::TransitionFeatureMembership));
  EXPECT_EQ(transition_feature(attribute), nullptr);
}

TEST_F(TransitionAccessorsTest, TriggerKindKeepsTheOtherFlags) {
  auto& trigger = doc->create<TriggerInvocationExpression>();
  EXPECT_EQ(trigger_kind(trigger), TriggerKind::when);
  // Neighbouring fields: the implied mark of the same byte, the model-level evaluability.
  trigger.set_flag_bits(3, flags::implied, flags::implied);
  trigger.set_is_model_level_evaluable(true);
  const auto before = trigger.flag_bytes();
  for (auto kind : {TriggerKind::after, TriggerKind::at, TriggerKind::when}) {
    set_trigger_kind(trigger, kind);
    EXPECT_EQ(trigger_kind(trigger), kind);
    auto after = trigger.flag_bytes();
    after[3] =
        static_cast<std::uint8_t>((after[3] & ~flags::trigger_kind) | (before[3] & flags::trigger_kind));
    EXPECT_EQ(after, before);
  }
  // A fresh one is not affected by the kind of another.
  set_trigger_kind(trigger, TriggerKind::after);
  EXPECT_EQ(trigger_kind(doc->create<TriggerInvocationExpression>()), TriggerKind::when);
}

}  // namespace
}  // namespace norvex::sysml

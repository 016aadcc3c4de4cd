#include "sysml.model/types/action_accessors.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "sysml.model/flag_properties.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/types/flag_layout.hpp"

namespace norvex::sysml {
namespace {

using testing::add_new_member;
using testing::new_document;
using testing::own;

class ActionAccessorsTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document();

  // A parameter of `owner` with a literal value; returns the membership and the value.
  std::pair<Relationship*, Expression*> parameter(
      Element& owner, Types membership = Types::ParameterMembership,
      std::optional<FeatureDirectionKind> direction = std::nullopt) {
    auto& usage = doc->create<ReferenceUsage>();
    Relationship& m = own(owner, usage, membership);
    usage.set_direction(direction);
    auto& value = doc->create<LiteralInteger>();
    usage.set_feature_value_member(&own(usage, value, Types::FeatureValue));
    return {&m, &value};
  }
  // A positional argument in the body of the send action.
  Expression* positional(SendActionUsage& send) {
    auto [membership, value] = parameter(send);
    send.children().push_back(*membership, *static_cast<Membership*>(membership)->member_element(),
                              doc->memory_resource());
    return value;
  }
};

TEST_F(ActionAccessorsTest, SendArgumentsByPosition) {
  auto& send = add_new_member<SendActionUsage>(*doc->root(), Types::FeatureMembership);
  Expression* a = positional(send);
  Expression* b = positional(send);
  EXPECT_EQ(payload_argument(send), a);
  EXPECT_EQ(sender_argument(send), b);
  EXPECT_EQ(receiver_argument(send), nullptr);
  Expression* c = positional(send);
  EXPECT_EQ(receiver_argument(send), c);
}

TEST_F(ActionAccessorsTest, SlotsShiftOrClaimPositions) {
  auto& send = add_new_member<SendActionUsage>(*doc->root(), Types::FeatureMembership);
  auto [payload, p] = parameter(send);
  send.set_payload_member(payload);
  Expression* a = positional(send);
  Expression* b = positional(send);
  EXPECT_EQ(payload_argument(send), p);
  EXPECT_EQ(sender_argument(send), a);
  EXPECT_EQ(receiver_argument(send), b);

  auto& other = add_new_member<SendActionUsage>(*doc->root(), Types::FeatureMembership);
  auto [receiver, r] = parameter(other);
  other.set_receiver_member(receiver);
  positional(other);
  EXPECT_EQ(sender_argument(other), nullptr);
  EXPECT_EQ(payload_argument(other), nullptr);
  EXPECT_EQ(receiver_argument(other), r);
}

TEST_F(ActionAccessorsTest, PositionalParametersNeedInputDirection) {
  auto& send = add_new_member<SendActionUsage>(*doc->root(), Types::FeatureMembership);
  struct Case {
    Types membership;
    std::optional<FeatureDirectionKind> direction;
    bool counts;
  };
  const Case cases[] = {{Types::FeatureMembership, FeatureDirectionKind::out, false},
                        {Types::FeatureMembership, std::nullopt, false},
                        {Types::FeatureMembership, FeatureDirectionKind::inout, true},
                        {Types::FeatureMembership, FeatureDirectionKind::in, true}};
  std::vector<Expression*> expected;
  for (const Case& c : cases) {
    auto [membership, value] = parameter(send, c.membership, c.direction);
    send.children().push_back(*membership, *static_cast<Membership*>(membership)->member_element(),
                              doc->memory_resource());
    if (c.counts) expected.push_back(value);
  }
  EXPECT_EQ(positional_argument(send, 0), expected[0]);
  EXPECT_EQ(positional_argument(send, 1), expected[1]);
  EXPECT_EQ(positional_argument(send, 2), nullptr);
}

TEST_F(ActionAccessorsTest, ASlotOfAnotherKindReadsAsNoArgument) {
  auto& terminate = add_new_member<TerminateActionUsage>(*doc->root(), Types::FeatureMembership);
  EXPECT_EQ(terminated_occurrence_argument(terminate), nullptr);
  auto [membership, value] = parameter(terminate);
  terminate.set_terminated_occurrence_member(membership);
  EXPECT_EQ(terminated_occurrence_argument(terminate), value);
  auto& part = doc->create<PartUsage>();
  terminate.set_terminated_occurrence_member(&own(terminate, part, Types::ParameterMembership));
  EXPECT_EQ(terminated_occurrence_argument(terminate), nullptr);
}

TEST_F(ActionAccessorsTest, SpecialMembershipsAdmitTheirKinds) {
  auto& owner = add_new_member<UseCaseDefinition>(*doc->root());
  struct Case {
    Types membership;
    Types member;
    bool admitted;
  };
  const Case cases[] = {
      {Types::StakeholderMembership, Types::PartUsage, true},
      {Types::StakeholderMembership, Types::ItemUsage, false},
      {Types::SubjectMembership, Types::ReferenceUsage, true},
      {Types::SubjectMembership, Types::PartUsage, false},
      {Types::ViewRenderingMembership, Types::RenderingUsage, true},
      {Types::ViewRenderingMembership, Types::PartUsage, false},
      {Types::VariantMembership, Types::PartUsage, true},
      {Types::VariantMembership, Types::Feature, false},
      {Types::StateSubactionMembership, Types::StateUsage, true},
      {Types::StateSubactionMembership, Types::PartUsage, false},
  };
  for (const Case& c : cases) {
    Element& member = doc->construct(c.member);
    Relationship& m = own(owner, member, c.membership);
    Element* found = nullptr;
    switch (c.membership) {
      case Types::StakeholderMembership:
        found = owned_stakeholder_parameter(m.cast<StakeholderMembership>());
        break;
      case Types::SubjectMembership:
        found = owned_subject_parameter(m.cast<SubjectMembership>());
        break;
      case Types::ViewRenderingMembership:
        found = owned_rendering(m.cast<ViewRenderingMembership>());
        break;
      case Types::VariantMembership:
        found = owned_variant_usage(m.cast<VariantMembership>());
        break;
      default:
        found = state_subaction(m.cast<StateSubactionMembership>());
        break;
    }
    EXPECT_EQ(found, c.admitted ? &member : nullptr) << type_name(c.membership) << " " << type_name(c.member);
  }
}

TEST_F(ActionAccessorsTest, StateSubactionKind) {
  auto& m = doc->create<StateSubactionMembership>();
  EXPECT_EQ(state_subaction_kind(m), StateSubactionKind::entry);
  const std::uint8_t others = m.flag_byte(3) & ~flags::membership_kind;
  for (auto kind : {StateSubactionKind::exit, StateSubactionKind::do_action, StateSubactionKind::entry}) {
    set_state_subaction_kind(m, kind);
    EXPECT_EQ(state_subaction_kind(m), kind);
    EXPECT_EQ(m.flag_byte(3) & ~flags::membership_kind, others);
  }
}

TEST_F(ActionAccessorsTest, SubstatesOfParallelAndExclusiveStates) {
  struct Case {
    Types owner;
    bool parallel_owner;
    Types membership;
    bool composite;
    std::optional<bool> substate_of;  // the flag for which the test holds, none when for neither
  };
  const Case cases[] = {
      {Types::StateUsage, false, Types::FeatureMembership, true, false},
      {Types::StateUsage, true, Types::FeatureMembership, true, true},
      {Types::StateDefinition, true, Types::FeatureMembership, true, true},
      {Types::ExhibitStateUsage, false, Types::FeatureMembership, true, false},
      {Types::StateUsage, false, Types::StateSubactionMembership, true, std::nullopt},  // entry, do, exit
      {Types::StateUsage, false, Types::FeatureMembership, false, std::nullopt},        // referential
      {Types::ActionUsage, false, Types::FeatureMembership, true, std::nullopt},
      {Types::ActionDefinition, false, Types::FeatureMembership, true, std::nullopt},
  };
  for (const Case& c : cases) {
    auto& owner = static_cast<Namespace&>(doc->construct(c.owner));
    testing::add_member(*doc->root(), owner);
    set_is_parallel(owner, c.parallel_owner);
    auto& action = doc->create<ActionUsage>();
    testing::add_member(owner, action, c.membership);
    action.set_is_composite(c.composite);
    for (bool parallel : {false, true})
      EXPECT_EQ(is_substate_of_state(action, parallel), c.substate_of == parallel)
          << type_name(c.owner) << " " << type_name(c.membership) << " " << parallel;
  }
}

TEST_F(ActionAccessorsTest, CaseDefinitionsOfUsages) {
  auto typed = [&](Types usage_kind, Types definition_kind) -> std::pair<Feature*, Type*> {
    auto& usage = static_cast<Feature&>(doc->construct(usage_kind));
    testing::add_member(*doc->root(), usage);
    auto& definition = static_cast<Type&>(doc->construct(definition_kind));
    testing::add_member(*doc->root(), definition);
    RelatedElementsAdapter<Type::HeritageContainer>{usage, usage.heritage_container()}.push_back(
        definition, Types::FeatureTyping);
    return {&usage, &definition};
  };
  auto [use_case, use_case_def] = typed(Types::UseCaseUsage, Types::UseCaseDefinition);
  EXPECT_EQ(use_case_definition(use_case->cast<UseCaseUsage>()), use_case_def);
  auto [other_use, action_def] = typed(Types::UseCaseUsage, Types::ActionDefinition);
  EXPECT_EQ(use_case_definition(other_use->cast<UseCaseUsage>()), nullptr);
  auto [verification, verification_def] =
      typed(Types::VerificationCaseUsage, Types::VerificationCaseDefinition);
  EXPECT_EQ(verification_case_definition(verification->cast<VerificationCaseUsage>()), verification_def);
  auto [other_verification, case_def] = typed(Types::VerificationCaseUsage, Types::CaseDefinition);
  EXPECT_EQ(verification_case_definition(other_verification->cast<VerificationCaseUsage>()), nullptr);
}

}  // namespace
}  // namespace norvex::sysml

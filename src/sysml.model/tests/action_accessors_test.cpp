#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/types/action_accessors.hpp"
#include "sysml.model/types/flag_layout.hpp"

namespace norvex::sysml {
namespace {

using testing::add_new_member;
using testing::new_document;

class ActionAccessorsTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document();

  Relationship& own(Element& owner, Element& member, Types kind) {
    auto& relationship = static_cast<Relationship&>(doc->construct(kind));
    Element::take_ownership(owner, relationship);
    relationship.set_related_element(member, RelatedElementOptions::owning());
    return relationship;
  }
  // A parameter of `owner` with a literal value; returns the membership and the value.
  std::pair<Relationship*, Expression*> parameter(Element& owner, Types membership = Types::ParameterMembership,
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
      {Types::StakeholderMembership, Types::PartUsage, true},  {Types::StakeholderMembership, Types::ItemUsage, false},
      {Types::SubjectMembership, Types::ReferenceUsage, true}, {Types::SubjectMembership, Types::PartUsage, false},
      {Types::ViewRenderingMembership, Types::RenderingUsage, true},
      {Types::ViewRenderingMembership, Types::PartUsage, false},
      {Types::VariantMembership, Types::PartUsage, true},      {Types::VariantMembership, Types::Feature, false},
      {Types::StateSubactionMembership, Types::StateUsage, true},
      {Types::StateSubactionMembership, Types::PartUsage, false},
  };
  for (const Case& c : cases) {
    Element& member = doc->construct(c.member);
    Relationship& m = own(owner, member, c.membership);
    Element* found = nullptr;
    switch (c.membership) {
      case Types::StakeholderMembership: found = owned_stakeholder_parameter(m.cast<StakeholderMembership>()); break;
      case Types::SubjectMembership: found = owned_subject_parameter(m.cast<SubjectMembership>()); break;
      case Types::ViewRenderingMembership: found = owned_rendering(m.cast<ViewRenderingMembership>()); break;
      case Types::VariantMembership: found = owned_variant_usage(m.cast<VariantMembership>()); break;
      default: found = state_subaction(m.cast<StateSubactionMembership>()); break;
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

}  // namespace
}  // namespace norvex::sysml

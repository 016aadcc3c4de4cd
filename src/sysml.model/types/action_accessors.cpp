#include "sysml.model/types/action_accessors.hpp"

#include "sysml.model/flag_properties.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/flag_layout.hpp"
#include "sysml.model/types/usage_accessors.hpp"

namespace norvex::sysml {

namespace {

template <class T>
T* member_as(const Membership& membership) noexcept {
  Element* member = membership.member_element();
  return member != nullptr ? member->try_cast<T>() : nullptr;
}

// Whether an owned feature membership of a send action is a positional parameter.
bool is_positional(Types relationship, const Element* member) noexcept {
  if (!is_subtype_of(relationship, Types::FeatureMembership)) return false;
  if (is_subtype_of(relationship, Types::ParameterMembership)) return true;
  // A non-feature member here would be a broken model; it is no argument.
  const auto* feature = member != nullptr ? member->try_cast<Feature>() : nullptr;
  if (feature == nullptr) return false;
  auto direction = feature->direction();
  return direction == FeatureDirectionKind::in || direction == FeatureDirectionKind::inout;
}

Expression* value_expression(const Element* member) noexcept {
  const auto* feature = member != nullptr ? member->try_cast<Feature>() : nullptr;
  if (feature == nullptr) return nullptr;
  const Relationship* value = feature->feature_value_member();
  Element* target = value != nullptr ? value->target_element() : nullptr;
  return target != nullptr ? target->try_cast<Expression>() : nullptr;
}

}  // namespace

Expression* positional_argument(const SendActionUsage& send, std::size_t n) noexcept {
  const auto& body = send.children();
  auto kinds = body.relationship_types();
  auto elements = body.related_elements();
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (!is_positional(kinds[i], elements[i])) continue;
    if (n == 0) return value_expression(elements[i]);
    --n;
  }
  return nullptr;
}

// The slot rules fall back to positional arguments: a slot's own argument wins, a filled later slot
// claims the position, otherwise the position shifts by the filled earlier slots.
Expression* payload_argument(const SendActionUsage& send) noexcept {
  if (Expression* argument = argument_of(send.payload_member())) return argument;
  if (send.sender_member() != nullptr || send.receiver_member() != nullptr) return nullptr;
  return positional_argument(send, 0);
}

Expression* sender_argument(const SendActionUsage& send) noexcept {
  if (Expression* argument = argument_of(send.sender_member())) return argument;
  if (send.receiver_member() != nullptr) return nullptr;
  return positional_argument(send, send.payload_member() == nullptr ? 1 : 0);
}

Expression* receiver_argument(const SendActionUsage& send) noexcept {
  if (Expression* argument = argument_of(send.receiver_member())) return argument;
  std::size_t filled = (send.payload_member() != nullptr ? 1 : 0) + (send.sender_member() != nullptr ? 1 : 0);
  return positional_argument(send, 2 - filled);
}

PartUsage* owned_stakeholder_parameter(const StakeholderMembership& membership) noexcept {
  return member_as<PartUsage>(membership);
}

ReferenceUsage* owned_subject_parameter(const SubjectMembership& membership) noexcept {
  return member_as<ReferenceUsage>(membership);
}

RenderingUsage* owned_rendering(const ViewRenderingMembership& membership) noexcept {
  return member_as<RenderingUsage>(membership);
}

Usage* owned_variant_usage(const VariantMembership& membership) noexcept {
  return member_as<Usage>(membership);
}

ActionUsage* state_subaction(const StateSubactionMembership& membership) noexcept {
  return member_as<ActionUsage>(membership);
}

StateSubactionKind state_subaction_kind(const StateSubactionMembership& membership) noexcept {
  return static_cast<StateSubactionKind>(membership.field(flags::membership_kind));
}

void set_state_subaction_kind(StateSubactionMembership& membership, StateSubactionKind kind) noexcept {
  membership.set_field(flags::membership_kind, static_cast<std::uint8_t>(kind));
}

bool is_substate_of_state(const Feature& feature, bool parallel) noexcept {
  if (!feature.is_composite()) return false;
  auto relationship = feature.owning_relationship();
  if (relationship && relationship->type_id() == Types::StateSubactionMembership) return false;
  Type* state = feature.owning_type();
  if (state == nullptr || !(state->is(Types::StateUsage) || state->is(Types::StateDefinition))) return false;
  return is_parallel(*state) == parallel;
}

Type* use_case_definition(const UseCaseUsage& usage) {
  return first_type_where(usage, [](Types t) { return t == Types::UseCaseDefinition; });
}

Type* verification_case_definition(const VerificationCaseUsage& usage) {
  return first_type_where(usage, [](Types t) { return t == Types::VerificationCaseDefinition; });
}

}  // namespace norvex::sysml

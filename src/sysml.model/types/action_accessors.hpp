#pragma once
// Derived properties of send and terminate actions (their arguments, from the parameter slots or by
// position), of the special memberships that own one parameter or usage, and of state subactions.
// A slot or member of an unexpected kind reads as null: models read from JSON or built from Python
// may hold anything there.

#include <cstddef>
#include <cstdint>

namespace norvex::sysml {

class Element;
class Expression;
class Feature;
class PartUsage;
class ReferenceUsage;
class RenderingUsage;
class Usage;
class ActionUsage;
class SendActionUsage;
class TerminateActionUsage;
class StakeholderMembership;
class SubjectMembership;
class ViewRenderingMembership;
class VariantMembership;
class StateSubactionMembership;

enum class StateSubactionKind : std::uint8_t { entry = 0, do_action = 1, exit = 2 };

Expression* payload_argument(const SendActionUsage& send) noexcept;
Expression* sender_argument(const SendActionUsage& send) noexcept;
Expression* receiver_argument(const SendActionUsage& send) noexcept;
Expression* terminated_occurrence_argument(const TerminateActionUsage& terminate) noexcept;
// The n-th positional argument of a send action: the value of its n-th input parameter, or null.
Expression* positional_argument(const SendActionUsage& send, std::size_t n) noexcept;

PartUsage* owned_stakeholder_parameter(const StakeholderMembership& membership) noexcept;
ReferenceUsage* owned_subject_parameter(const SubjectMembership& membership) noexcept;
RenderingUsage* owned_rendering(const ViewRenderingMembership& membership) noexcept;
Usage* owned_variant_usage(const VariantMembership& membership) noexcept;
ActionUsage* state_subaction(const StateSubactionMembership& membership) noexcept;
StateSubactionKind state_subaction_kind(const StateSubactionMembership& membership) noexcept;
void set_state_subaction_kind(StateSubactionMembership& membership, StateSubactionKind kind) noexcept;

}  // namespace norvex::sysml

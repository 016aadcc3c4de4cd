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
// The n-th positional argument of a send action: the value of its n-th input parameter, or null.
Expression* positional_argument(const SendActionUsage& send, std::size_t n) noexcept;

PartUsage* owned_stakeholder_parameter(const StakeholderMembership& membership) noexcept;
ReferenceUsage* owned_subject_parameter(const SubjectMembership& membership) noexcept;
RenderingUsage* owned_rendering(const ViewRenderingMembership& membership) noexcept;
Usage* owned_variant_usage(const VariantMembership& membership) noexcept;
ActionUsage* state_subaction(const StateSubactionMembership& membership) noexcept;
StateSubactionKind state_subaction_kind(const StateSubactionMembership& membership) noexcept;
void set_state_subaction_kind(StateSubactionMembership& membership, StateSubactionKind kind) noexcept;

// Whether the feature is a substate of a state whose isParallel equals `parallel`: a composite feature
// owned by a state usage or state definition other than through a state-subaction membership.
bool is_substate_of_state(const Feature& feature, bool parallel) noexcept;

class Type;
class UseCaseUsage;
class VerificationCaseUsage;
// The first type of the usage, in the order of its feature types, that is exactly a use case or a
// verification case definition.
Type* use_case_definition(const UseCaseUsage& usage);
Type* verification_case_definition(const VerificationCaseUsage& usage);

}  // namespace norvex::sysml

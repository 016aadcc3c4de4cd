// Checks of the state rules: what an exhibit state references, the owner of state subaction memberships,
// the successions of parallel states and the one entry, do and exit action of a state.

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/sysml_a_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml {
namespace {

// State definitions and state usages of every kind, exhibit states among them.
const detail::MetaclassMask& state_kinds() {
  static const detail::MetaclassMask mask({Types::StateDefinition, Types::StateUsage});
  return mask;
}

const detail::MetaclassMask& state_usage_kinds() {
  static const detail::MetaclassMask mask({Types::StateUsage});
  return mask;
}

}  // namespace

void ExhibitStateUsageReference::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  detail::check_usage_reference(*element, context, state_usage_kinds().c_str(), not_state);
}

void StateSubactionMembershipOwningType::operator()(node_type element,
                                                    ValidationContext<SysMLTraits> context) const {
  detail::check_owning_type(*element, context, state_kinds().c_str(), invalid_owner);
}

void StateDefinitionParallelSubactions::operator()(node_type element,
                                                   ValidationContext<SysMLTraits> context) const {
  detail::check_no_state_transitions(*element, context, successions);
}

void StateDefinitionStateSubactionKind::operator()(node_type element,
                                                   ValidationContext<SysMLTraits> context) const {
  detail::check_state_subaction_kinds(*element, context, {at_most_one, already_declared_here});
}

void StateUsageParallelSubactions::operator()(node_type element,
                                              ValidationContext<SysMLTraits> context) const {
  detail::check_no_state_transitions(*element, context, successions);
}

void StateUsageStateSubactionKind::operator()(node_type element,
                                              ValidationContext<SysMLTraits> context) const {
  detail::check_state_subaction_kinds(*element, context, {at_most_one, already_declared_here});
}

}  // namespace norvex::sysml

// Checks of the action rules: the parameters of accept, assignment, loop, if and send actions, the owner
// of control nodes and what a perform action references.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "sysml.model/feature_direction.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/sysml_a_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml {
namespace {

// The names of the parameters whose slots are empty, in the order of the rule.
class MissingNames {
 public:
  void add_if(bool missing, std::string_view name) noexcept {
    if (missing) names_[count_++] = name;
  }
  bool empty() const noexcept { return count_ == 0; }
  auto joined() const { return detail::format_joined_view(std::span(names_.data(), count_), ", "); }

 private:
  std::array<std::string_view, 2> names_{};
  std::size_t count_ = 0;
};

// Action definitions and usages of every kind, with the flow usages that perform actions in the language
// but lie below ConnectorAsUsage in the class tree.
const detail::MetaclassMask& action_kinds() {
  static const detail::MetaclassMask mask({Types::ActionDefinition, Types::ActionUsage, Types::FlowUsage});
  return mask;
}

}  // namespace

void AcceptActionUsageParameters::operator()(node_type element,
                                             ValidationContext<SysMLTraits> context) const {
  if (element->payload_member() == nullptr) context.report(detail::args_at(*element), missing_payload);
}

void AssignmentActionUsageReferent::operator()(node_type element,
                                               ValidationContext<SysMLTraits> context) const {
  if (element->referent_member() == nullptr) context.report(detail::args_at(*element), missing_referent);
}

// The owner is the namespace whose membership holds the node, not that membership.
void ControlNodeOwningType::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const Element* owner = element->scoped_owner();
  if (owner == nullptr || action_kinds().admits(owner->type_id())) return;
  context.report(detail::args_at(*element), invalid_owner);
}

void ForLoopActionUsageLoopVariable::operator()(node_type element,
                                                ValidationContext<SysMLTraits> context) const {
  if (element->loop_variable_member() == nullptr)
    context.report(detail::args_at(*element), missing_loop_variable);
}

void ForLoopActionUsageParameters::operator()(node_type element,
                                              ValidationContext<SysMLTraits> context) const {
  MissingNames missing;
  missing.add_if(element->seq_member() == nullptr, "sequence");
  missing.add_if(element->body_action_member() == nullptr, "body action");
  if (!missing.empty()) context.report(detail::args_at(*element), missing_parameters, missing.joined());
}

void IfActionUsageParameters::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  MissingNames missing;
  missing.add_if(element->if_argument_member() == nullptr, "if argument");
  missing.add_if(element->then_action_member() == nullptr, "then action");
  if (!missing.empty()) context.report(detail::args_at(*element), missing_parameters, missing.joined());
}

void PerformActionUsageReference::operator()(node_type element,
                                             ValidationContext<SysMLTraits> context) const {
  detail::check_usage_reference(*element, context, detail::action_usage_kinds().c_str(), not_action);
}

// The payload and sender slots count first; the owned relationships only when they are short. The
// memberships that the slots hold are counted by their slots alone, wherever else the model lists them.
void SendActionParameters::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  constexpr std::uint64_t required = 2;
  const SendActionUsage& send = *element;
  std::uint64_t inputs =
      (send.payload_member() != nullptr ? 1 : 0) + (send.sender_member() != nullptr ? 1 : 0);
  const auto& rows = send.children();
  const auto kinds = rows.relationship_types();
  const auto relationships = rows.relationships();
  const auto members = rows.related_elements();
  for (std::size_t i = 0; i < kinds.size() && inputs < required; ++i) {
    const Element* relationship = relationships[i];
    if (relationship == send.payload_member() || relationship == send.sender_member() ||
        relationship == send.receiver_member())
      continue;
    if (kinds[i] == Types::ParameterMembership) {
      ++inputs;
    } else if (mask_admits(subtype_mask_of(Types::FeatureMembership), kinds[i])) {
      // A member that is no feature has no direction and is passed over.
      const Element* member = members[i];
      if (member != nullptr && member->is(Types::Feature) &&
          is_direction(static_cast<const Feature&>(*member), FeatureDirectionKind::in))
        ++inputs;
    }
  }
  if (inputs < required) context.report(detail::args_at(send), missing_inputs, required, required - inputs);
}

void WhileLoopActionUsageParameters::operator()(node_type element,
                                                ValidationContext<SysMLTraits> context) const {
  MissingNames missing;
  // A loop written with `until` alone has no while argument: once semantic analysis has completed the
  // loop, the missing argument stands for looping on, and only an incomplete model is judged by it.
  missing.add_if(element->while_argument_member() == nullptr && !element->is_implied_included(),
                 "while argument");
  missing.add_if(element->body_action_member() == nullptr, "body action");
  if (!missing.empty()) context.report(detail::args_at(*element), missing_parameters, missing.joined());
}

}  // namespace norvex::sysml

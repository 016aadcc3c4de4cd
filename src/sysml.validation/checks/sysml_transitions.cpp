// The checks of the transition rules: what a transition feature membership holds and who owns it, the
// implicit parameters of a transition usage, its succession to the target action, and the state source
// that a transition with an accepter needs.

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/member_range.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/transition_accessors.hpp"
#include "sysml.stdlib/cached.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/sysml_b_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml {
namespace {

using detail::element_args;

// The transition feature of a membership of the given kind; null for another kind and for a membership
// whose member is neither an action usage nor an expression.
const Feature* feature_of_kind(const TransitionFeatureMembership& membership, TransitionFeatureKind kind) {
  if (transition_feature_kind(membership) != kind) return nullptr;
  return transition_feature(membership);
}

}  // namespace

void TransitionFeatureMembershipEffectAction::operator()(node_type element,
                                                         ValidationContext<SysMLTraits> context) const {
  const Feature* effect = feature_of_kind(*element, TransitionFeatureKind::effect);
  if (effect == nullptr || effect->is(Types::ActionUsage)) return;
  context.report(element_args(*element), not_action);
}

void TransitionFeatureMembershipGuardExpression::operator()(node_type element,
                                                            ValidationContext<SysMLTraits> context) const {
  if (transition_feature_kind(*element) != TransitionFeatureKind::guard) return;
  const Feature* guard = transition_feature(*element);
  const auto* expression = guard != nullptr ? guard->try_cast<Expression>() : nullptr;
  const ResultTyping result = expression != nullptr ? expression->cached_result_type() : ResultTyping{};
  bool boolean = false;
  if (result) {
    // A guard that refers to a constraint or a Boolean calculation usage has that usage as result type.
    boolean =
        detail::is_boolean_type(*result.type, context) || detail::evaluates_to_boolean(*result.type, context);
  } else {
    boolean = guard != nullptr && guard->type_id() == Types::LiteralBoolean;
  }
  if (!boolean) context.report(element_args(*element), not_boolean);
}

void TransitionFeatureMembershipOwningType::operator()(node_type element,
                                                       ValidationContext<SysMLTraits> context) const {
  static const detail::MetaclassSet owners = detail::MetaclassSet::exactly({Types::TransitionUsage});
  detail::check_owning_type(*element, context, owners.mask(), invalid_owner);
}

void TransitionFeatureMembershipTriggerAction::operator()(node_type element,
                                                          ValidationContext<SysMLTraits> context) const {
  const Feature* trigger = feature_of_kind(*element, TransitionFeatureKind::trigger);
  if (trigger == nullptr || trigger->type_id() == Types::AcceptActionUsage) return;
  context.report(element_args(*element), not_accept_action);
}

void TransitionUsageParameters::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const bool trigger = element->trigger_action_member() != nullptr;
  std::array<std::string_view, 2> missing;
  std::size_t count = 0;
  if (element->transition_link_source_member() == nullptr) missing[count++] = "transition link source";
  if (trigger && element->payload_member() == nullptr) missing[count++] = "payload";
  if (count == 0) return;
  const auto names = detail::format_joined_view(std::span(missing.data(), count), ", ");
  context.report(element_args(*element), trigger ? missing_trigger_parameters : missing_parameter, names);
}

void TransitionUsageSuccession::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const SuccessionAsUsage* succession = transition_succession(*element);
  if (succession == nullptr) {
    context.report(element_args(*element), no_succession);
    return;
  }
  // Every end after the source end that references a feature must lead to an action usage.
  bool leads_to_actions = true;
  std::uint64_t skip = 1;
  auto test = [&](const RelatedElement<FeatureMembership, Feature>& value) {
    const Feature& end = *value.element;
    const Feature* referenced = end.is_end() ? end.referenced_feature() : nullptr;
    if (referenced == nullptr) return VisitAction::Continue;
    if (skip != 0) {
      --skip;
      return VisitAction::Continue;
    }
    if (referenced->feature_target()->is(Types::ActionUsage)) return VisitAction::Continue;
    leads_to_actions = false;
    return VisitAction::Stop;
  };
  auto visitor = wrap_related_visitor<FeatureMembership, Feature>(test);
  visit_member_range(*succession, member_selector(MemberGroup::owned_c, 1), true, visitor);
  if (leads_to_actions) return;

  DiagnosticArgs args = element_args(*succession);
  const auto ends = end_features(*succession);
  if (ends.size() > 1 && ends[1] != nullptr) {
    if (const Feature* target = ends[1]->referenced_feature()) {
      args.related_information.push_back(
          detail::note_in(*target, detail::name_segment(*target), std::string(target_declared_here.text())));
    }
  }
  context.report(std::move(args), not_action_target);
}

void TransitionUsageTriggerActions::operator()(node_type element,
                                               ValidationContext<SysMLTraits> context) const {
  const Relationship* trigger = element->trigger_action_member();
  if (trigger == nullptr) return;
  const ActionUsage* source = transition_source(*element);
  if (source != nullptr && source->is(Types::StateUsage)) return;
  DiagnosticArgs args = element_args(*trigger);
  const Relationship* source_member = element->source_member();
  if (source_member != nullptr && source_member->cst_node().has_value()) {
    args.related_information.push_back(detail::note_in(*source_member,
                                                       DocumentSegment::from_node(*source_member),
                                                       std::string(source_declared_here.text())));
  }
  context.report(std::move(args), source_not_state);
}

}  // namespace norvex::sysml

#include "sysml.sema/steps.hpp"

#include <vector>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/implied_relationships.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.model/walks/featuring_types.hpp"
#include "sysml.sema/completion.hpp"
#include "sysml.sema/expression_steps.hpp"
#include "sysml.sema/generated/sema_rules.hpp"
#include "sysml.sema/implicit_specializations.hpp"
#include "sysml.sema/implied.hpp"
#include "sysml.sema/semantic_metadata.hpp"
#include "sysml.sema/usage_steps.hpp"

namespace norvex::sysml::sema {

namespace {

const detail::RuleRow& row_of(const Element& element) {
  return detail::rule_rows[static_cast<std::size_t>(element.type_id())];
}

// The target gets an implied TypeFeaturing by each featuring type of the source, unless it already has
// a type featuring.
void copy_featuring_types(const Feature& source, Feature& target) {
  const auto& relationships = target.type_relationships_container();
  for (std::size_t i = 0; i < relationships.size(); ++i)
    if (relationships.relationship_types()[i] == Types::TypeFeaturing) return;
  add_featuring_types_from(source, target);
}

}  // namespace

void prepare_element(Element& element, const SemaContext& context) {
  const detail::ResolutionStep resolution = row_of(element).resolution;
  if (resolution == detail::ResolutionStep::none) return;
  if (resolution == detail::ResolutionStep::usage) usage_resolution_step(element.cast<Usage>(), context);
  if (resolution != detail::ResolutionStep::feature_value) return expression_steps(element, context);
  // A feature value names the feature it values before that feature's own rules run, so that lookups
  // through the value see the feature's final name.
  Element* owner = element.parent_element();
  if (owner != nullptr && owner->is(Types::Feature) && row_of(*owner).naming != detail::NamingRule::none)
    name_from_naming_feature(owner->cast<Feature>());
}

void apply_semantic_rules(Element& element, const SemaContext& context) {
  const auto& row = row_of(element);
  if (!row.present) return;
  if (element.type_id() == Types::Redefinition) {
    auto& redefinition = element.cast<Relationship>();
    if (!redefinition.is_implied() && !element.cst_node()) record_redefinition(redefinition);
    return;
  }
  if (!element.is(Types::Type)) return;
  auto& type = element.cast<Type>();
  if (type.type_id() == Types::InvocationExpression) type_invocation_expression(type);
  add_supertypes_from_semantic_metadata(type, context);
  if (!type.is_conjugated()) {
    const ImplicitKeys keys = implicit_specialization_keys(type);
    add_implicit_specializations(type, keys.keys(), context);
  }
  if (row.heritage == detail::HeritageStep::constructor)
    type_instantiation_result(type.cast<InstantiationExpression>());
  switch (row.heritage) {
    case detail::HeritageStep::inherited:
      redefine_related_features(type);
      break;
    case detail::HeritageStep::invocation:
      redefine_instantiation_args(type);
      break;
    case detail::HeritageStep::constructor:
      redefine_constructor_result_args(type);
      break;
    case detail::HeritageStep::none:
      break;
  }
  if ((row.steps & detail::step_redefine_state_actions) != 0) redefine_state_actions(type);
  if ((row.steps & detail::step_redefine_transition_parts) != 0) redefine_transition_parts(type);
  if ((row.steps & detail::step_redefine_flow_payload) != 0) redefine_flow_payload(type);
  if ((row.steps & detail::step_redefine_classification_operand) != 0) redefine_classification_operand(type);
  if (row.naming != detail::NamingRule::none) name_from_naming_feature(type.cast<Feature>());
  if ((row.steps & detail::step_add_expression_featuring_types) != 0)
    add_expression_featuring_types(type.cast<Feature>());
  if ((row.steps & detail::step_add_multiplicity_featuring_types) != 0)
    add_multiplicity_featuring_types(type.cast<Feature>());
  if ((row.steps & detail::step_complete_flow_ends) != 0) complete_flow_ends(type, context);
  if ((row.steps & detail::step_add_connector_featuring_type) != 0)
    add_connector_featuring_type(type.cast<Feature>());
  if (row.finish_usage) finish_usage(type.cast<Usage>(), context);
}

void finish_usage(Usage& usage, const SemaContext&) {
  set_may_time_vary(usage, is_plain_occurrence_feature(usage));
  switch (usage.type_id()) {
    case Types::ConnectionUsage:
    case Types::InterfaceUsage:
    case Types::FlowUsage:
    case Types::AllocationUsage:
    case Types::BindingConnectorAsUsage:
    case Types::SuccessionFlowUsage:
      add_connector_featuring_type(usage);
      return;
    case Types::SuccessionAsUsage: {
      Element* owner = usage.owner().get();
      auto* transition = owner != nullptr ? owner->try_cast<TransitionUsage>() : nullptr;
      auto membership = usage.owning_relationship();
      if (transition != nullptr && membership && transition->succession_member() == membership.get())
        copy_featuring_types(*transition, usage);
      return;
    }
    default: {
      auto membership = usage.owning_relationship();
      Element* owner = usage.owner().get();
      if (membership && membership->type_id() == Types::VariantMembership && owner != nullptr &&
          owner->is(Types::Feature))
        copy_featuring_types(owner->cast<Feature>(), usage);
      return;
    }
  }
}

}  // namespace norvex::sysml::sema

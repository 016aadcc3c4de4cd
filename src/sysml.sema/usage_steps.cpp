#include "sysml.sema/usage_steps.hpp"

#include <array>
#include <string_view>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.sema/completion.hpp"
#include "sysml.sema/implicit_specializations.hpp"
#include "sysml.sema/implied.hpp"
#include "sysml.sema/model_queries.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml::sema {

namespace {

using K = stdlib::ImplicitSpecializationKind;

void add_redefinition_key(Type& type, K kind, const SemaContext& context) {
  const ImplicitKey key(kind, static_cast<std::uint8_t>(Types::Redefinition));
  add_implicit_specializations(type, std::span(&key, 1), context);
}

bool like(const Element* element, std::initializer_list<Types> kinds) {
  if (element == nullptr) return false;
  for (Types kind : kinds)
    if (element->is(kind)) return true;
  return false;
}

// The end features of a succession usage, when its end list holds declared ends.
std::span<Element* const> succession_ends(const Usage& succession) {
  if (!succession.is(Types::ConnectorAsUsage)) return {};
  return connector_ends(succession.cast<ConnectorAsUsage>()).end_features();
}

Feature* end_at(std::span<Element* const> ends, std::size_t index) {
  if (index >= ends.size() || ends[index] == nullptr) return nullptr;
  return ends[index]->try_cast<Feature>();
}

// The feature an end refers to: the general element of its first reference-like heritage entry, else
// the end itself.
Feature* referenced_by_end(Feature& end) {
  if (auto found =
          first_related_of_kinds(end, {Types::ReferenceSubsetting, Types::CrossSubsetting}, {Types::Feature}))
    return &found->element->cast<Feature>();
  return &end;
}

}  // namespace

void usage_resolution_step(Usage& usage, const SemaContext& context) {
  switch (usage.type_id()) {
    case Types::TransitionUsage: {
      auto& transition = usage.cast<TransitionUsage>();
      complete_transition(transition);
      transition_usage_step(transition, context);
      specialize_variation(usage);
      return;
    }
    case Types::SuccessionAsUsage:
      complete_succession_ends(usage);
      succession_end_references(usage);
      specialize_variation(usage);
      return;
    case Types::ForLoopActionUsage:
      specialize_variation(usage);
      for_loop_step(usage.cast<ForLoopActionUsage>(), context);
      return;
    default:
      specialize_variation(usage);
      return;
  }
}

void specialize_variation(Usage& usage) {
  if (!is_variant(usage)) return;
  auto owner = usage.owner();
  if (!owner || !owner->is(Types::Type) || !is_variation(*owner)) return;
  if (owner->is(Types::Usage)) {
    append_implied(usage, owner->cast<Type>(), Types::Subsetting);
  } else if (owner->is(Types::Definition)) {
    append_implied(usage, owner->cast<Type>(), Types::FeatureTyping);
  }
}

void transition_usage_step(TransitionUsage& transition, const SemaContext& context) {
  AcceptActionUsage* trigger = trigger_action(transition);
  if (trigger != nullptr) add_redefinition_key(*trigger, K::trigger, context);
  if (ActionUsage* effect = effect_action(transition)) add_redefinition_key(*effect, K::effect, context);
  ReferenceUsage* payload = transition_payload(transition);
  ReferenceUsage* parameter = trigger != nullptr ? trigger->payload_parameter() : nullptr;
  if (payload != nullptr && parameter != nullptr) {
    Feature* const chain[] = {trigger, parameter};
    append_implied_chain(*payload, chain, Types::Subsetting);
    payload->set_declared_name(parameter->declared_name().value_or(StringID()));
    if (context.worker != nullptr) context.worker->enqueue(*parameter, context.document_index);
  }
  if (ReferenceUsage* link = transition_link(transition))
    add_redefinition_key(*link, K::transition_link, context);
}

OptionalNodeRef<Feature> succession_source_feature(const Feature& succession) {
  auto owner = succession.owner();
  if (owner && owner->is(Types::TransitionUsage)) {
    const auto& transition = owner->cast<TransitionUsage>();
    if (transition_succession(transition) == &succession) {
      const Relationship* source = transition.source_member();
      Element* feature = source != nullptr ? source->target_element() : nullptr;
      if (feature != nullptr && feature->is(Types::Feature)) return feature->cast<Feature>();
      return {};
    }
  }
  return find_previous_feature(succession);
}

void succession_end_references(Usage& succession) {
  const auto ends = succession_ends(succession);
  if (Feature* first = end_at(ends, 0); first != nullptr && first->owned_reference_subsetting() == nullptr)
    if (auto previous = succession_source_feature(succession))
      append_implied(*first, *previous, Types::ReferenceSubsetting);
  if (Feature* second = end_at(ends, 1); second != nullptr && second->owned_reference_subsetting() == nullptr)
    if (auto next = find_next_feature(succession)) append_implied(*second, *next, Types::ReferenceSubsetting);
}

void succession_control_specializations(Usage& succession, const SemaContext& context) {
  if (context.cache == nullptr) return;
  const auto ends = succession_ends(succession);
  const Element* source = nullptr;
  if (Feature* first = end_at(ends, 0)) {
    source = referenced_by_end(*first);
  } else if (auto previous = succession_source_feature(succession)) {
    source = previous.get();
  }
  add_implied_end_specialization(succession, source, Types::DecisionNode, K::decision, *context.cache);
  const Element* target = nullptr;
  if (Feature* second = end_at(ends, 1)) {
    target = referenced_by_end(*second);
  } else if (auto next = find_next_feature(succession)) {
    target = next.get();
  }
  add_implied_end_specialization(succession, target, Types::MergeNode, K::merge, *context.cache);
}

void for_loop_step(ForLoopActionUsage& loop, const SemaContext& context) {
  ReferenceUsage* variable = loop_variable(loop);
  if (variable == nullptr) return;
  if (Relationship* membership = loop.loop_variable_member())
    membership->set_visibility(VisibilityKind::Protected);
  add_redefinition_key(*variable, K::loop_variable, context);
  if (ReferenceUsage* sequence = seq_parameter(loop)) append_implied(*variable, *sequence, Types::Subsetting);
}

void add_flow_end_redefinition(Feature& end, std::size_t index, const SemaContext& context) {
  if (index > 1) return;
  add_redefinition_key(end, index == 0 ? K::source_output : K::target_input, context);
}

bool is_plain_occurrence_feature(const Feature& feature) {
  static constexpr std::array<std::string_view, 2> occurrence{"Occurrences", "Occurrence"};
  static constexpr std::array<std::string_view, 2> self_links{"Links", "SelfLinks"};
  static constexpr std::array<std::string_view, 2> happens_link{"Occurrences", "HappensLink"};
  static constexpr std::array<std::string_view, 2> action{"Actions", "Action"};
  if (feature.is_portion() ||
      like(&feature, {Types::BindingConnector, Types::BindingConnectorAsUsage, Types::SuccessionAsUsage}))
    return false;
  const bool composite = feature.is_composite();
  if (composite && like(&feature, {Types::ActionUsage, Types::FlowUsage})) return false;
  const Type* owner = feature.owning_type();
  if (owner == nullptr) return false;
  if (!like(owner,
            {Types::Class, Types::AssociationStructure, Types::Interaction, Types::OccurrenceDefinition}) &&
      !owner->specializes(std::span<const std::string_view>(occurrence)))
    return false;
  if (feature.specializes(std::span<const std::string_view>(self_links))) return false;
  if (feature.specializes(std::span<const std::string_view>(happens_link))) return false;
  if (!composite) return true;
  const auto& heritage = feature.heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i)
    if (like(heritage.related_elements()[i], {Types::ActionUsage, Types::FlowUsage, Types::ActionDefinition}))
      return false;
  return !feature.specializes(std::span<const std::string_view>(action));
}

}  // namespace norvex::sysml::sema

#include "sysml.model/types/derived_accessors.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/member_range.hpp"
#include "sysml.model/types/action_accessors.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/range_accessors.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.model/types/requirement_accessors.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.model/visitable.hpp"
#include "sysml.model/walks/filters.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml {

namespace {

template <class T>
T* as(Element* element) noexcept {
  return element != nullptr ? element->try_cast<T>() : nullptr;
}

Feature* reference_target_where(const Feature& feature, bool (*admits)(Types)) noexcept {
  const auto& heritage = feature.heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i) {
    if (heritage.relationship_types()[i] != Types::ReferenceSubsetting) continue;
    auto* referenced = as<Feature>(heritage.related_elements()[i]);
    if (referenced == nullptr) return nullptr;
    if (Feature* last = last_chaining_feature(*referenced)) referenced = last;
    return admits(referenced->type_id()) ? referenced : nullptr;
  }
  return const_cast<Feature*>(&feature);
}

bool has_result(Types t) noexcept {
  return is_subtype_of(t, Types::CalculationDefinition) || is_subtype_of(t, Types::ConstraintDefinition) ||
         is_subtype_of(t, Types::Function);
}

}  // namespace

Feature* asserted_constraint(const Feature& usage) noexcept {
  return reference_target_where(usage, [](Types t) { return is_subtype_of(t, Types::ConstraintUsage); });
}

Feature* event_occurrence(const Feature& usage) noexcept {
  return reference_target_where(usage, [](Types t) {
    return is_subtype_of(t, Types::OccurrenceUsage) || is_subtype_of(t, Types::ConnectionUsage) ||
           is_subtype_of(t, Types::FlowUsage);
  });
}

Feature* performed_action(const Feature& usage) noexcept {
  return reference_target_where(usage, [](Types t) {
    return is_subtype_of(t, Types::ActionUsage) || is_subtype_of(t, Types::FlowUsage);
  });
}

RenderingUsage* referenced_rendering(const ViewRenderingMembership& membership) noexcept {
  Element* member = membership.member_element();
  if (member == nullptr || member->type_id() != Types::RenderingUsage) return nullptr;
  Feature* target = reference_target_where(static_cast<const Feature&>(*member),
                                           [](Types t) { return t == Types::RenderingUsage; });
  return static_cast<RenderingUsage*>(target);
}

Type* boolean_predicate(const BooleanExpression& expression) {
  return first_supertype_where(expression, [](const Type& t) {
    return is_subtype_of(t.type_id(), Types::ConstraintDefinition) || t.type_id() == Types::Predicate;
  });
}

Type* individual_definition(const Type& usage) {
  return first_supertype_where(
      usage, [](const Type& t) { return t.is(Types::OccurrenceDefinition) && is_individual(t); });
}

Expression* result_expression(const Element& element) noexcept {
  const Relationship* member = nullptr;
  if (const auto* expression = element.try_cast<Expression>())
    member = expression->result_expression_member();
  else if (const auto* function = element.try_cast<Function>())
    member = function->result_expression_member();
  return member != nullptr ? as<Expression>(member->target_element()) : nullptr;
}

RequirementUsage* objective_requirement(const Type& type) noexcept {
  const auto& body = type.children();
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body.relationship_types()[i] != Types::ObjectiveMembership) continue;
    if (auto* requirement = as<RequirementUsage>(body.related_elements()[i])) return requirement;
  }
  return nullptr;
}

ActionUsage* state_action(const Type& state, unsigned kind) noexcept {
  const auto& body = state.children();
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body.relationship_types()[i] != Types::StateSubactionMembership) continue;
    const auto& membership = static_cast<const StateSubactionMembership&>(*body.relationships()[i]);
    if (static_cast<unsigned>(state_subaction_kind(membership)) != kind) continue;
    if (auto* action = as<ActionUsage>(body.related_elements()[i])) return action;
  }
  return nullptr;
}

Feature* owned_result_parameter(const Type& type) noexcept {
  const auto& body = type.children();
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body.relationship_types()[i] != Types::ReturnParameterMembership) continue;
    if (auto* parameter = as<Feature>(body.related_elements()[i])) return parameter;
  }
  return nullptr;
}

Feature* type_result(const Type& type) {
  if (Feature* own = owned_result_parameter(type)) return own;
  HeritageStream walk = heritage_stream(type, true);
  while (auto entry = walk.pop()) {
    if (entry->general == nullptr || !has_result(entry->general_type)) {
      walk.drop_last();
      continue;
    }
    if (Feature* found = owned_result_parameter(*entry->general)) return found;
  }
  return nullptr;
}

Feature* expression_result(const Type& expression) {
  if (Feature* own = owned_result_parameter(expression)) return own;
  Type* function = first_supertype_where(expression, [](const Type& t) {
    return is_subtype_of(t.type_id(), Types::CalculationDefinition) ||
           is_subtype_of(t.type_id(), Types::Function);
  });
  return function != nullptr ? type_result(*function) : nullptr;
}

Type* expression_function(const Expression& expression) {
  auto function_of = [](const Type& type) {
    return first_supertype_where(type, [](const Type& t) { return t.is(Types::Function); });
  };
  if (const auto* instantiation = expression.try_cast<InstantiationExpression>()) {
    if (Type* instantiated = instantiated_type(*instantiation)) {
      if (instantiated->is(Types::Feature)) return function_of(*instantiated);
      return has_result(instantiated->type_id()) ? instantiated : nullptr;
    }
  }
  return function_of(expression);
}

namespace {

bool is_step_kind(Types t) noexcept {
  return is_subtype_of(t, Types::Step) || is_subtype_of(t, Types::ActionUsage) ||
         is_subtype_of(t, Types::ConstraintUsage) || is_subtype_of(t, Types::Flow) ||
         is_subtype_of(t, Types::FlowUsage);
}

Feature* step_feature(const Element& succession, std::size_t index) {
  Feature* step = transition_step(succession);
  if (step == nullptr) return nullptr;
  // The features of the step's feature memberships, in member order.
  std::vector<Feature*> features;
  EachElementVisitor owned{[&](Element* relationship) {
    const auto* membership = relationship != nullptr ? relationship->try_cast<FeatureMembership>() : nullptr;
    Element* member = membership != nullptr ? membership->member_element() : nullptr;
    if (member != nullptr && member->is(Types::Feature)) features.push_back(static_cast<Feature*>(member));
  }};
  visit_member_range(*step, member_selector(MemberGroup::owned_c), true, owned);
  return index < features.size() ? features[index] : nullptr;
}

}  // namespace

Feature* transition_step(const Element& succession) {
  Element* owner = succession.scoped_owner();
  if (owner == nullptr || !is_step_kind(owner->type_id())) return nullptr;
  static constexpr std::array<std::string_view, 2> path{"TransitionPerformances", "TransitionPerformance"};
  auto& feature = static_cast<Feature&>(*owner);
  return feature.specializes(std::span<const std::string_view>(path)) ? &feature : nullptr;
}

Feature* trigger_step(const Element& succession) {
  Feature* step = step_feature(succession, 1);
  return step != nullptr && is_step_kind(step->type_id()) ? step : nullptr;
}

Expression* succession_guard_expression(const Element& succession) {
  Feature* guard = step_feature(succession, 2);
  return guard != nullptr ? guard->try_cast<Expression>() : nullptr;
}

Feature* effect_step(const Element& succession) {
  Feature* step = step_feature(succession, 3);
  return step != nullptr && is_step_kind(step->type_id()) ? step : nullptr;
}

Type* association_source_type(const Element& association) {
  // The ends of the association's features, inherited ones included, in member order.
  std::optional<TypedRefOfType> first;
  Visitable<FeatureMembership, Feature, filters::IsEnd, projections::FeatureTypes> ends{
      MemberRangeRef{&association, features_selector, true}};
  ends.visit(detail::FirstType{first});
  return first ? first->type : nullptr;
}

RenderingUsage* view_rendering(const Element& view_definition) {
  auto memberships =
      Visitable<ViewRenderingMembership, Feature>{MemberRangeRef{&view_definition, features_selector, true}};
  auto first = memberships.front();
  return first ? referenced_rendering(*first->relationship) : nullptr;
}

Type* default_featuring_type(const Element& connector) {
  if (!connector.is(Types::Connector) && !connector.is(Types::ConnectorAsUsage)) return nullptr;
  return context_type(connector);
}

}  // namespace norvex::sysml

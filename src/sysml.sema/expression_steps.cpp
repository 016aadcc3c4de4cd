#include "sysml.sema/expression_steps.hpp"

#include <algorithm>
#include <vector>

#include "core/contract.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/implied_relationships.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.model/types/transition_accessors.hpp"
#include "sysml.sema/generated/result_typing_rules.hpp"
#include "sysml.sema/implied.hpp"
#include "sysml.sema/result_typing.hpp"
#include "sysml.sema/worker.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml::sema {

namespace {

// The element as a T, or null.
template <class T>
T* as(Element* element) {
  return element != nullptr ? element->try_cast<T>() : nullptr;
}

// A feature or expression qualifies when it has a value, is no argument of an invocation, and declares
// no supertype ahead of what analysis implies.
bool typed_by_value(const Feature& feature) {
  if (feature.feature_value_member() == nullptr) return false;
  const Element* owner = feature.owner().get();
  if (feature.direction().has_value() && owner != nullptr && owner->type_id() == Types::InvocationExpression)
    return false;
  const auto& heritage = feature.heritage_container();
  return heritage.size() == 0 || heritage.relationship(0).is_implied();
}

// Subsettings of every kind are copied as plain subsettings.
Types copied_kind(Types kind) { return is_subtype_of(kind, Types::Subsetting) ? Types::Subsetting : kind; }

}  // namespace

void expression_steps(Element& element, const SemaContext& context) {
  auto* feature = element.try_cast<Feature>();
  if (feature == nullptr) return;
  apply_result_typing(*feature, context);
  // The reference to a constructor's instantiated type is resolved with the constructor's children,
  // after the constructor's own rules: its result is typed again once the result itself is prepared,
  // before the named arguments below it are looked up in that type.
  if (auto membership = element.owning_relationship();
      membership && membership->type_id() == Types::ReturnParameterMembership)
    if (Element* owner = membership->parent_element();
        owner != nullptr && owner->type_id() == Types::ConstructorExpression)
      type_instantiation_result(owner->cast<InstantiationExpression>());
  if (!element.is(Types::Expression)) return;
  copy_argument_heritage(*feature);
  const auto step = detail::expression_steps[static_cast<std::size_t>(element.type_id())];
  if (step == detail::ExpressionStep::none) return;
  auto& expression = element.cast<InstantiationExpression>();
  switch (step) {
    case detail::ExpressionStep::schedule_instantiated_type:
      return schedule_instantiated_type(expression, context);
    case detail::ExpressionStep::bind_operator_function:
      return bind_operator_function(expression, context);
    case detail::ExpressionStep::bind_trigger_function:
      return bind_trigger_function(expression, context);
    case detail::ExpressionStep::none:
      return;
  }
}

void apply_result_typing(Feature& feature, const SemaContext& context) {
  if (!typed_by_value(feature)) return;
  Expression* value = as<Expression>(feature.feature_value_expression());
  NORVEX_PRECONDITION(value != nullptr, "A valued feature has a value expression");
  Type* target = as_type(result_typing_of(*value, TransparentRef::off), context.cache);
  // A placeholder stands for a name that did not resolve, and a feature cannot specialize itself.
  if (target == nullptr || target == &feature || is_placeholder(*target)) return;
  add_implied_supertype(feature, *target,
                        target->is(Types::Feature) ? Types::Specialization : Types::FeatureTyping);
}

void copy_argument_heritage(Feature& expression) {
  if (expression.type_id() != Types::Expression) return;
  const Element* reference = expression.owning_type();
  if (reference == nullptr || reference->type_id() != Types::FeatureReferenceExpression) return;
  auto membership = reference->owning_relationship();
  if (!membership || membership->type_id() != Types::FeatureValue) return;
  Element* owner = membership->parent_element();
  if (owner == nullptr || owner->type_id() != Types::Feature) return;
  auto& argument = owner->cast<Feature>();
  const Type* invocation = argument.owning_type();
  if (!argument.direction().has_value() || invocation == nullptr ||
      !invocation->is(Types::InvocationExpression))
    return;
  const auto& heritage = argument.heritage_container();
  std::vector<std::pair<Types, Type*>> entries;
  entries.reserve(heritage.size());
  for (std::size_t i = 0; i < heritage.size(); ++i)
    if (Type* general = as<Type>(heritage.related_elements()[i]))
      entries.emplace_back(copied_kind(heritage.relationship_types()[i]), general);
  for (const auto& [kind, general] : entries) add_implied_supertype(expression, *general, kind);
}

void schedule_instantiated_type(InstantiationExpression& expression, const SemaContext& context) {
  Element* type = instantiated_type(expression);
  if (Membership* membership = instantiated_type_membership(expression);
      membership != nullptr && membership->is(Types::OwningMembership)) {
    type = membership->member_element();
    NORVEX_PRECONDITION(type != nullptr, "An owning membership owns its member");
  }
  if (type != nullptr && context.worker != nullptr) context.worker->enqueue(*type, context.document_index);
}

void bind_operator_function(InstantiationExpression& expression, const SemaContext& context) {
  auto& op = expression.cast<OperatorExpression>();
  Function* function =
      context.cache != nullptr ? context.cache->operator_function_for(op.operator_kind()).get() : nullptr;
  op.set_instantiated_type(function);
}

void bind_trigger_function(InstantiationExpression& expression, const SemaContext& context) {
  auto& trigger = expression.cast<TriggerInvocationExpression>();
  using K = stdlib::ImplicitSpecializationKind;
  K kind = K::when;
  switch (trigger_kind(trigger)) {
    case TriggerKind::when:
      kind = K::when;
      break;
    case TriggerKind::at:
      kind = K::at;
      break;
    case TriggerKind::after:
      kind = K::after;
      break;
  }
  Type* function = context.cache != nullptr
                       ? context.cache->implicit_supertype_for(Types::TriggerInvocationExpression, kind).get()
                       : nullptr;
  trigger.set_instantiated_type(function);
}

void type_instantiation_result(InstantiationExpression& expression) {
  Type* instantiated = instantiated_type(expression);
  if (instantiated == nullptr || is_placeholder(*instantiated)) return;
  const auto& children = expression.children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (children.relationship_types()[i] != Types::ReturnParameterMembership) continue;
    Element* member = children.related_elements()[i];
    if (member == nullptr) return;
    NORVEX_PRECONDITION(member->is(Types::Type), "Cannot cast {} to {}", member->type_id(), Types::Type);
    auto& result = member->cast<Type>();
    const auto generals = result.heritage_container().related_elements();
    if (std::find(generals.begin(), generals.end(), instantiated) != generals.end()) return;
    add_implied_supertype(result, *instantiated,
                          instantiated->is(Types::Feature) ? Types::Subsetting : Types::FeatureTyping);
    return;
  }
}

}  // namespace norvex::sysml::sema

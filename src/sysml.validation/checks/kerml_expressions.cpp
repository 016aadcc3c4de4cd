// The checks of the KerML behavior, parameter, result-expression and expression rules.

#include <array>
#include <boost/container/small_vector.hpp>
#include <vector>

#include "sysml.model/containers.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/types/referent_members.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/kerml_b_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml {
namespace {

using detail::args_on;
using detail::note_on_node;

template <std::size_t N>
const char* union_mask(const std::array<Types, N>& kinds) {
  return detail::intern_union_mask(kinds);
}

// The metaclasses that are structures in the metamodel, SysML definitions included.
const char* structure_kinds() {
  static const char* mask = union_mask(
      std::array{Types::Structure, Types::Metaclass, Types::AssociationStructure, Types::ItemDefinition,
                 Types::PartDefinition, Types::PortDefinition, Types::ConjugatedPortDefinition,
                 Types::ConnectionDefinition, Types::AllocationDefinition, Types::InterfaceDefinition,
                 Types::ViewDefinition, Types::RenderingDefinition, Types::MetadataDefinition});
  return mask;
}

// Behaviors and steps in the metamodel: KerML behaviors, interactions and flows, the SysML actions,
// calculations and constraints with their definitions.
const char* behavior_or_step_kinds() {
  static const char* mask = union_mask(
      std::array{Types::Behavior, Types::Interaction, Types::Step, Types::Flow, Types::ActionDefinition,
                 Types::ConstraintDefinition, Types::ActionUsage, Types::ConstraintUsage, Types::FlowUsage});
  return mask;
}

// Functions and expressions in the metamodel, SysML calculations and constraints included.
const char* function_or_expression_kinds() {
  static const char* mask = union_mask(std::array{Types::Function, Types::Expression, Types::CalculationUsage,
                                                  Types::ConstraintUsage, Types::CalculationDefinition,
                                                  Types::ConstraintDefinition});
  return mask;
}

// Behaviors that an invocation may invoke.
const char* behavior_kinds() {
  static const char* mask = union_mask(
      std::array{Types::Behavior, Types::Interaction, Types::ActionDefinition, Types::ConstraintDefinition});
  return mask;
}

// The result expression membership held in the element's result-expression slot, for each metaclass
// that has one.
const Relationship* result_expression_membership_of(const Element& element) {
  if (const auto* expression = element.try_cast<Expression>()) return expression->result_expression_member();
  if (const auto* usage = element.try_cast<CalculationUsage>()) return usage->result_expression_member();
  if (const auto* usage = element.try_cast<ConstraintUsage>()) return usage->result_expression_member();
  if (const auto* function = element.try_cast<Function>()) return function->result_expression_member();
  if (const auto* definition = element.try_cast<CalculationDefinition>())
    return definition->result_expression_member();
  if (const auto* definition = element.try_cast<ConstraintDefinition>())
    return definition->result_expression_member();
  return nullptr;
}

// At most one result expression, owned or inherited: the first found is the own one, else the first
// inherited one; every further one is noted.
template <class Rule>
void check_result_expression_membership(const Type& type, ValidationContext<SysMLTraits> context) {
  const Relationship* own = result_expression_membership_of(type);
  const Relationship* first = own;
  std::vector<DiagnosticRelatedInformation> notes;
  HeritageStream walk = heritage_stream(type, true);
  while (auto entry = walk.pop()) {
    if (entry->general == nullptr || !mask_admits(function_or_expression_kinds(), entry->general_type))
      continue;
    const Relationship* inherited = result_expression_membership_of(*entry->general);
    if (inherited == nullptr || inherited == first) continue;
    if (first == nullptr) {
      first = inherited;
      continue;
    }
    if (first != own && notes.empty())
      notes.push_back(note_on_node(*first, std::string(Rule::first_inherited_here.text())));
    notes.push_back(note_on_node(*inherited, std::string(Rule::inherited_here.text())));
  }
  if (notes.empty()) return;
  DiagnosticArgs args = args_on(own != nullptr ? static_cast<const Element&>(*own) : type);
  args.related_information = std::move(notes);
  context.report(std::move(args), Rule::at_most_one);
}

template <class Rule>
void check_return_parameters(const Element& element, ValidationContext<SysMLTraits> context) {
  const auto* ns = element.try_cast<Namespace>();
  if (ns == nullptr) return;
  detail::check_at_most_one(ns->children(), subtype_mask_of(Types::ReturnParameterMembership),
                            {context, Rule::at_most_one, "return parameter"});
}

}  // namespace

void BehaviorSpecialization::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  detail::check_library_specialization(static_cast<const Type&>(element.element()), context,
                                       structure_kinds(), specializes_structure);
}

void ParameterMembershipOwningType::operator()(node_type element,
                                               ValidationContext<SysMLTraits> context) const {
  const Element* owner = element->parent_element();
  if (owner != nullptr) {
    if (mask_admits(behavior_or_step_kinds(), owner->type_id())) return;
    // The result parameter of a constructor expression owns its arguments' parameter memberships.
    const auto owner_parent = owner->owner();
    const auto membership = owner->owning_relationship();
    if (owner->is(Types::Feature) && owner_parent != nullptr &&
        owner_parent->type_id() == Types::ConstructorExpression && membership.has_value() &&
        membership->type_id() == Types::ReturnParameterMembership)
      return;
  }
  context.report(args_on(*element), invalid_owner);
}

void ExpressionResultExpressionMembership::operator()(node_type element,
                                                      ValidationContext<SysMLTraits> context) const {
  check_result_expression_membership<ExpressionResultExpressionMembership>(
      static_cast<const Type&>(element.element()), context);
}

void FunctionResultExpressionMembership::operator()(node_type element,
                                                    ValidationContext<SysMLTraits> context) const {
  check_result_expression_membership<FunctionResultExpressionMembership>(
      static_cast<const Type&>(element.element()), context);
}

void ExpressionReturnParameterMembership::operator()(node_type element,
                                                     ValidationContext<SysMLTraits> context) const {
  check_return_parameters<ExpressionReturnParameterMembership>(element.element(), context);
}

void FunctionReturnParameterMembership::operator()(node_type element,
                                                   ValidationContext<SysMLTraits> context) const {
  check_return_parameters<FunctionReturnParameterMembership>(element.element(), context);
}

void ResultExpressionMembershipOwningType::operator()(node_type element,
                                                      ValidationContext<SysMLTraits> context) const {
  detail::check_owning_type(*element, context, function_or_expression_kinds(), invalid_owner);
}

void ReturnParameterMembershipOwningType::operator()(node_type element,
                                                     ValidationContext<SysMLTraits> context) const {
  detail::check_owning_type(*element, context, function_or_expression_kinds(), invalid_owner);
}

void FeatureChainExpressionConformance::operator()(node_type element,
                                                   ValidationContext<SysMLTraits> context) const {
  // The target feature's membership: the first owned membership that is no parameter membership and
  // whose member is a feature.
  const auto& rows = element->children();
  const auto kinds = rows.relationship_types();
  const Element* target_membership = nullptr;
  const Feature* target = nullptr;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (!is_subtype_of(kinds[i], Types::Membership) || is_subtype_of(kinds[i], Types::ParameterMembership))
      continue;
    const Element* member = rows.related_elements()[i];
    if (member == nullptr || !member->is(Types::Feature)) continue;
    target_membership = rows.relationships()[i];
    target = static_cast<const Feature*>(member);
    break;
  }
  if (target == nullptr) return;
  // The first argument: the value of the first parameter.
  const Expression* argument = nullptr;
  for (std::size_t i = 0; i < kinds.size() && argument == nullptr; ++i) {
    if (!is_subtype_of(kinds[i], Types::ParameterMembership)) continue;
    const Element* parameter = rows.related_elements()[i];
    if (const auto* feature = parameter != nullptr ? parameter->try_cast<Feature>() : nullptr) {
      const Element* value = feature->feature_value_expression();
      argument = value != nullptr ? value->try_cast<Expression>() : nullptr;
    }
    if (argument == nullptr) break;
  }
  if (argument == nullptr) return;
  const Type* previous = argument->cached_result_type().type;
  const auto previous_relationship = argument->owning_relationship();
  if (previous == nullptr || !previous_relationship.has_value()) return;
  detail::check_previous_chained_feature(*previous_relationship, *previous, context, *target_membership,
                                         *target, invalid_target);
}

void FeatureReferenceExpressionReferentIsFeature::operator()(node_type element,
                                                             ValidationContext<SysMLTraits> context) const {
  const auto& rows = element->children();
  const auto kinds = rows.relationship_types();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (!is_subtype_of(kinds[i], Types::Membership) || is_subtype_of(kinds[i], Types::ParameterMembership))
      continue;
    if (is_subtype_of(rows.related_element_types()[i], Types::Feature)) return;
    context.report(args_on(*rows.relationships()[i]), not_a_feature, rows.related_element_types()[i]);
    return;
  }
  context.report(args_on(*element), not_a_feature, std::string_view("none"));
}

void InvocationExpressionParameterRedefinition::operator()(node_type element,
                                                           ValidationContext<SysMLTraits> context) const {
  const InvocationExpression& expression = *element;
  const Type* type = instantiated_type(expression);
  bool acceptable = false;
  if (type != nullptr) {
    if (mask_admits(behavior_kinds(), type->type_id())) {
      acceptable = true;
    } else if (const auto* feature = type->try_cast<Feature>()) {
      boost::container::small_vector<const Type*, 32> types;
      detail::for_each_feature_type(*feature, [&](const Type& t) { types.push_back(&t); });
      const auto kept = detail::most_specific_types(types);
      acceptable = kept.size() == 1 && mask_admits(behavior_kinds(), kept.front()->type_id());
    }
  }
  if (!acceptable) {
    // The membership that names the instantiated type, else the expression.
    const Element* at = &expression;
    const auto& rows = expression.children();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Types kind = rows.relationship_types()[i];
      if (kind == Types::Membership || kind == Types::OwningMembership ||
          kind == Types::ElementFilterMembership || kind == Types::FeatureValue ||
          kind == Types::VariantMembership) {
        at = rows.relationships()[i];
        break;
      }
    }
    DiagnosticArgs args = args_on(*at);
    args.code = instantiated_type_code();
    context.report(std::move(args), must_invoke_behavior);
  } else {
    detail::check_parameter_redefinitions(expression, expression,
                                          {duplicate_redefinition_code(), code(), "Invocation"}, context);
  }

  // Owned features other than one leading result are inputs.
  bool non_input_seen = false;
  const auto& rows = expression.children();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Types kind = rows.relationship_types()[i];
    if (!is_subtype_of(kind, Types::FeatureMembership)) continue;
    const Element* member = rows.related_elements()[i];
    const auto* feature = member != nullptr ? member->try_cast<Feature>() : nullptr;
    if (feature == nullptr || feature->direction() == FeatureDirectionKind::in) continue;
    if (!non_input_seen && kind == Types::ReturnParameterMembership) {
      non_input_seen = true;
      continue;
    }
    non_input_seen = true;
    DiagnosticArgs args = args_on(*feature);
    args.code = owned_features_code();
    context.report(std::move(args), non_input_features);
  }
}

void InstantiationExpressionInstantiatedType::operator()(node_type element,
                                                         ValidationContext<SysMLTraits> context) const {
  if (instantiated_type(*element) == nullptr) context.report(args_on(*element), missing_type);
}

void ConstructorExpressionParameterRedefinition::operator()(node_type element,
                                                            ValidationContext<SysMLTraits> context) const {
  const ConstructorExpression& expression = *element;
  const auto& rows = expression.children();
  const Feature* result = nullptr;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows.relationship_types()[i] != Types::ReturnParameterMembership) continue;
    const Element* member = rows.related_elements()[i];
    result = member != nullptr ? member->try_cast<Feature>() : nullptr;
    break;
  }
  if (result == nullptr) return;
  detail::check_parameter_redefinitions(expression, *result,
                                        {duplicate_redefinition_code(), code(), "Constructor"}, context);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!is_subtype_of(rows.relationship_types()[i], Types::FeatureMembership)) continue;
    const Element* member = rows.related_elements()[i];
    if (member == nullptr || member == result) continue;
    DiagnosticArgs args = args_on(*member);
    args.code = owned_features_code();
    context.report(std::move(args), owned_features);
  }
}

}  // namespace norvex::sysml

// Invocations: the callee of an instantiation expression, the binding of a built-in's arguments by
// position or by name, user-defined functions evaluated with the invocation as `self`, library
// functions named like operators, constructors and trigger invocations.

#include "sysml.interpreter/builtin_functions.hpp"
#include "sysml.interpreter/classification.hpp"
#include "sysml.interpreter/detail/compiler_internal.hpp"
#include "sysml.interpreter/messages.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/derived_accessors.hpp"
#include "sysml.model/types/relationship_accessors.hpp"

namespace norvex::sysml::vm::detail {
namespace {

namespace codes = messages::codes;

const Type* callee_of(const Expression& e) {
  if (const auto* instantiation = e.try_cast<InstantiationExpression>()) {
    if (const Type* type = instantiated_type(*instantiation)) return type;
  }
  const auto& rows = e.heritage_container();
  if (rows.related_elements().empty() || rows.related_elements()[0] == nullptr) return nullptr;
  return rows.related_elements()[0]->try_cast<Type>();
}

bool is_input(const Feature& feature) {
  auto direction = feature.direction();
  return direction && *direction != FeatureDirectionKind::out;
}

// The first redefinition of an argument, when it is written (not implied).
bool is_named_argument(const Feature& argument) {
  const auto& rows = argument.heritage_container();
  auto kinds = rows.relationship_types();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (!is_subtype_of(kinds[i], Types::Redefinition)) continue;
    const auto* relationship = rows.relationships()[i]->try_cast<Relationship>();
    return relationship != nullptr && !relationship->is_implied();
  }
  return false;
}

const Feature* constructor_result(const Expression& e) { return expression_result(e); }

// The expression owned through the result-expression slot of the metaclasses that have one.
const Expression* result_expression_of(const Type& type) {
  const Relationship* member = nullptr;
  if (const auto* expression = type.try_cast<Expression>())
    member = expression->result_expression_member();
  else if (const auto* function = type.try_cast<Function>())
    member = function->result_expression_member();
  else if (const auto* calculation = type.try_cast<CalculationDefinition>())
    member = calculation->result_expression_member();
  else if (const auto* constraint = type.try_cast<ConstraintDefinition>())
    member = constraint->result_expression_member();
  else if (const auto* calculation_usage = type.try_cast<CalculationUsage>())
    member = calculation_usage->result_expression_member();
  else if (const auto* constraint_usage = type.try_cast<ConstraintUsage>())
    member = constraint_usage->result_expression_member();
  if (member == nullptr) return nullptr;
  const Element* target = member->target_element();
  return target != nullptr ? target->try_cast<Expression>() : nullptr;
}

}  // namespace

std::span<const Expression* const> ArgumentCollector::collect_named(const Type& callee,
                                                                    const Expression& invocation) {
  slots_.clear();
  named_.clear();
  bool constructor = invocation.is(Types::ConstructorExpression);
  const Type* owner = &invocation;
  if (constructor) {
    const Feature* result = constructor_result(invocation);
    if (result == nullptr) throw std::bad_optional_access{};
    owner = result;
  }
  std::size_t named = 0;
  for_each_input_argument(*owner, [&](const Feature& argument) {
    if (!is_named_argument(argument)) return false;
    const Expression* value = value_expression(argument);
    for (auto name : {argument.name(), argument.short_name()})
      if (name) named_.emplace(name->entry(), value);
    ++named;
    return true;
  });
  if (named > 0) {
    std::size_t placed = 0;
    auto place = [&](const Feature& parameter) {
      if (placed == named) return false;
      const Expression* found = nullptr;
      for (auto name : {parameter.name(), parameter.short_name()}) {
        if (found != nullptr || !name) continue;
        if (auto hit = named_.find(name->entry()); hit != named_.end()) found = hit->second;
      }
      if (found != nullptr) ++placed;
      slots_.push_back(found);
      return true;
    };
    if (constructor) {
      auto visit = [&](const RelatedElement<FeatureMembership, Feature>& row) {
        return place(*row.element) ? VisitAction::Continue : VisitAction::Stop;
      };
      auto visitor = wrap_related_visitor<FeatureMembership, Feature>(visit);
      visit_member_range(callee, member_selector(MemberGroup::owned_c, 1), true, visitor);
    } else {
      auto visit = [&](const RelatedElement<FeatureMembership, Feature>& row) {
        if (!is_input(*row.element)) return VisitAction::Continue;
        return place(*row.element) ? VisitAction::Continue : VisitAction::Stop;
      };
      auto visitor = wrap_related_visitor<FeatureMembership, Feature>(visit);
      visit_member_range(callee, member_selector(MemberGroup::owned_c, 1), true, visitor);
    }
    // Trailing parameters that no argument names get no slot.
    while (!slots_.empty() && slots_.back() == nullptr) slots_.pop_back();
    return slots_;
  }
  for_each_input_argument(*owner, [&](const Feature& argument) {
    slots_.push_back(value_expression(argument));
    return true;
  });
  return slots_;
}

void Internal::compile_invocation(CompilerState& c, const Expression& e) {
  c.element_stack.push_back(&e);
  schedule(c, command::PopElement{});
  const bool constructor = e.is(Types::ConstructorExpression);
  const std::string_view what = constructor ? "constructor" : "function";
  const Type* callee = callee_of(e);
  if (callee == nullptr || is_placeholder(*callee))
    return error(c, &e, codes::reference_error, messages::unknown_callee, what);
  auto builtin = lookup_builtin_function(*callee);
  if (!builtin) {
    if (!c.allow_user_functions) return error(c, &e, codes::reference_error, messages::unknown_callee, what);
    if (constructor) return compile_constructor(c, e);
    return compile_function_call(c, e, *callee);
  }
  auto result_type = builtin_function_result_type(*builtin);
  push_result_slot(
      c, result_type ? result_type->static_type() : StaticType{StaticKind::element, MultiplicityClass::any});
  auto slots = c.arguments.collect_named(*callee, e);
  auto [smallest, largest] = builtin_function_arity(*builtin);
  if (slots.size() < smallest || slots.size() > largest)
    return error(c, &e, codes::type_error, messages::wrong_argument_count,
                 slots.size() < smallest ? "few" : "many", builtin_function_name(*builtin),
                 format_arity(smallest, largest), slots.size());
  schedule(c, command::CallBuiltin{*builtin, static_cast<std::uint32_t>(slots.size())});
  for (std::size_t i = slots.size(); i-- > 0;) {
    if (slots[i] != nullptr)
      schedule_expression(c, *slots[i]);
    else
      schedule(c, command::PushNull{});
  }
}

void Internal::compile_function_call(CompilerState& c, const Expression& e, const Type& callee) {
  const auto* document = callee.document();
  if (document != nullptr && document->document_tier() == DocumentTier::StandardLibrary) {
    if (auto name = callee.name()) {
      std::string_view text = name->view();
      if (text == "array#") return compile_operator(c, e, Operator::Index);
      for (std::uint8_t op = 0; op < operator_count; ++op)
        if (operator_symbol(op) == text) return compile_operator(c, e, static_cast<Operator>(op));
    }
  }
  if (const Expression* body = result_expression_of(callee)) {
    c.self_stack.push(CompilerValue::body_self(Value{ElementRef{e}}));
    schedule(c, command::PopSelf{});
    return schedule_expression(c, *body);
  }
  const Feature* result = nullptr;
  if (callee.is(Types::Function) || callee.is(Types::Predicate) || callee.is(Types::CalculationDefinition) ||
      callee.is(Types::ConstraintDefinition) || callee.is(Types::RequirementDefinition) ||
      callee.is(Types::ConcernDefinition) || callee.is(Types::CaseDefinition) ||
      callee.is(Types::AnalysisCaseDefinition) || callee.is(Types::VerificationCaseDefinition) ||
      callee.is(Types::UseCaseDefinition) || callee.is(Types::ViewpointDefinition))
    result = type_result(callee);
  if (result != nullptr) {
    c.self_stack.push(CompilerValue::body_self(Value{ElementRef{e}}));
    schedule(c, command::PopSelf{});
    return access_quantity_feature(c, {result, 0, false, false});
  }
  error(c, &e, codes::model_error, messages::nothing_to_evaluate, element_path(callee));
}

void Internal::compile_constructor(CompilerState& c, const Expression& e) {
  const auto& rows = e.children();
  auto kinds = rows.relationship_types();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != Types::ReturnParameterMembership || rows.related_elements()[i] == nullptr) continue;
    c.operand_stack.push(Value{ElementRef{*rows.related_elements()[i]}});
    return;
  }
  error(c, &e, codes::expression_error, messages::constructor_without_result);
}

void Internal::compile_trigger_invocation(CompilerState& c, const Expression& e) {
  c.element_stack.push_back(&e);
  schedule(c, command::PopElement{});
  const Expression* argument = first_argument_value(e);
  if (argument == nullptr) return error(c, &e, codes::model_error, messages::trigger_without_argument);
  schedule_expression(c, *argument);
}

}  // namespace norvex::sysml::vm::detail

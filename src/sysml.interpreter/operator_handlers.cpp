// The 39 operator handlers: each gathers the operands of an operator expression, checks their number,
// pushes the result slot and schedules the commands that compute the result. The handler that runs
// last is pushed first. The five classification completions live here too.

#include <array>
#include <stdexcept>

#include "sysml.interpreter/classification.hpp"
#include "sysml.interpreter/detail/compiler_internal.hpp"
#include "sysml.interpreter/messages.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/relationship_accessors.hpp"

namespace norvex::sysml::vm::detail {
namespace {

using namespace command;
namespace codes = messages::codes;

constexpr StaticType any_element{StaticKind::element, MultiplicityClass::any};
constexpr StaticType one_bool{StaticKind::boolean, MultiplicityClass::one};

// The value expressions of the expression's input arguments, in order: the positional collection.
void collect_positional(CompilerState& c, const Expression& e) {
  c.operands.clear();
  for_each_input_argument(e, [&](const Feature& argument) {
    if (const Expression* expression = value_expression(argument)) c.operands.push_back(expression);
  });
}

// The operands of E; a count that differs from n is reported when `enforced`. False when the handler
// must stop.
bool collect_operator_operands(CompilerState& c, const Expression& e, Operator op, std::size_t n,
                               bool enforced) {
  if (!e.is(Types::OperatorExpression)) {
    // A library function named like the operator: its arguments are bound by name like any call's.
    const auto* instantiation = e.try_cast<InstantiationExpression>();
    const Type* callee = instantiation != nullptr ? instantiated_type(*instantiation) : nullptr;
    if (callee == nullptr) {
      collect_positional(c, e);
    } else {
      c.operands.clear();
      for (const Expression* slot : c.arguments.collect_named(*callee, e))
        if (slot != nullptr) c.operands.push_back(slot);
    }
  } else {
    collect_positional(c, e);
  }
  if (enforced && c.operands.size() != n)
    Internal::error(c, &e, codes::type_error, messages::wrong_operand_count, n, operator_symbol(op),
                    c.operands.size());
  return !c.failed;
}

void conditional(CompilerState& c, const Expression& e, Operator op) {
  if (!collect_operator_operands(c, e, op, 3, true)) return;
  Internal::push_result_slot(c, any_element);
  Internal::schedule(c, IfBranch{c.operands[1], c.operands[2]});
  Internal::schedule_expression(c, *c.operands[0]);
}

void null_coalescing(CompilerState& c, const Expression& e, Operator op) {
  if (!collect_operator_operands(c, e, op, 2, true)) return;
  Internal::push_result_slot(c, any_element);
  Internal::schedule(c, CoalesceLeft{c.operands[1]});
  Internal::schedule_expression(c, *c.operands[0]);
}

template <ShortCircuit K>
void short_circuit(CompilerState& c, const Expression& e, Operator op) {
  if (!collect_operator_operands(c, e, op, 2, true)) return;
  Internal::push_result_slot(c, one_bool);
  Internal::schedule(c, Left<K>{c.operands[0], c.operands[1]});
  Internal::schedule_expression(c, *c.operands[0]);
}

void plain(CompilerState& c, const Expression& e, Operator op) {
  if (!collect_operator_operands(c, e, op, 2, false)) return;
  bool sign = op == Operator::Plus || op == Operator::Minus;
  std::size_t count = c.operands.size();
  if (count != 2 && !(sign && count == 1))
    return Internal::error(c, &e, codes::type_error, messages::wrong_operand_count, sign ? "1 or 2" : "2",
                           operator_symbol(op), count);
  Internal::push_result_slot(c, any_element);
  if (count == 2) {
    Internal::schedule(c, ApplyBinary{op});
    Internal::schedule_expression(c, *c.operands[1]);
  } else {
    Internal::schedule(c, ApplyUnary{op});
  }
  Internal::schedule_expression(c, *c.operands[0]);
}

void comparison(CompilerState& c, const Expression& e, Operator op) {
  if (!collect_operator_operands(c, e, op, 2, true)) return;
  Internal::push_result_slot(c, one_bool);
  Internal::schedule(c, ApplyBinary{op});
  Internal::schedule_expression(c, *c.operands[1]);
  Internal::schedule_expression(c, *c.operands[0]);
}

void negation(CompilerState& c, const Expression& e, Operator op) {
  if (!collect_operator_operands(c, e, op, 1, true)) return;
  Internal::push_result_slot(c, one_bool);
  Internal::schedule(c, ApplyUnary{Operator::Not});
  Internal::schedule_expression(c, *c.operands[0]);
}

void not_evaluable(CompilerState& c, const Expression& e, Operator op) {
  Internal::error(c, &e, codes::unsupported_operator, messages::not_model_level_evaluable,
                  operator_symbol(op));
}

// value [unit]: the unit is compiled in quantity mode, where it evaluates to its factor in SI base units.
void quantity(CompilerState& c, const Expression& e, Operator op) {
  if (!c.experimental_quantities) return not_evaluable(c, e, op);
  if (!collect_operator_operands(c, e, op, 2, true)) return;
  Internal::push_result_slot(c, {StaticKind::rational, MultiplicityClass::any});
  Internal::schedule(c, ApplyBinary{Operator::Multiply});
  Internal::schedule(c, SetEntryMode{c.entry_mode});
  Internal::schedule_expression(c, *c.operands[1]);
  Internal::schedule(c, SetEntryMode{quantity_entry});
  Internal::schedule_expression(c, *c.operands[0]);
}

// The arguments in order, concatenated; none is null.
void sequence(CompilerState& c, const Expression& e, Operator op) {
  if (!collect_operator_operands(c, e, op, 0, false)) return;
  if (c.operands.empty()) {
    c.operand_stack.push(Value{});
    return;
  }
  Internal::push_result_slot(c, any_element);
  Internal::schedule(c, Concatenate{static_cast<std::uint32_t>(c.operands.size())});
  for (auto it = c.operands.rbegin(); it != c.operands.rend(); ++it) Internal::schedule_expression(c, **it);
}

// sequence #(index): the index is compiled before the sequence.
void indexing(CompilerState& c, const Expression& e, Operator op) {
  if (!collect_operator_operands(c, e, op, 2, true)) return;
  Internal::push_result_slot(c, any_element);
  Internal::schedule(c, IndexSelect{c.operands[0]});
  Internal::schedule_expression(c, *c.operands[0]);
  Internal::schedule_expression(c, *c.operands[1]);
}

Value classify(Classification kind, const Value& value, const Type& type, const stdlib::Cached& library) {
  switch (kind) {
    case Classification::IsType:
      return Value{is_type_all(value, type, library)};
    case Classification::HasType:
      return Value{has_type_all(value, type, library)};
    case Classification::TypeTest:
      return Value{type_test_any(value, type, library)};
    case Classification::TypeCast:
      break;
    case Classification::MetaCast:
      return meta_cast(value, type, library);
  }
  return type_cast(value, type, library);
}

template <Classification K>
void classification(CompilerState& c, const Expression& e, Operator) {
  ClassificationArguments arguments = classification_arguments(e);
  if (arguments.type == nullptr)
    return Internal::error(c, &e, codes::model_error, messages::missing_type_argument);
  bool casts = K == Classification::TypeCast || K == Classification::MetaCast;
  Internal::push_result_slot(c, casts ? any_element : one_bool);
  if (arguments.operand != nullptr) {
    Internal::schedule(c, Classify<K>{arguments.type});
    Internal::schedule_expression(c, *arguments.operand);
    return;
  }
  // No operand: the test applies to the current self.
  const CompilerValue& self = c.self_stack.peek();
  if (self.is_value()) {
    Value result = classify(K, self.as_value(), *arguments.type, *c.stdlib);
    Internal::pop_operand(c);
    c.operand_stack.push(std::move(result));
    return;
  }
  c.operand_stack.push(self);
  Internal::complete_classification(c, K, *arguments.type);
}

using Handler = void (*)(CompilerState&, const Expression&, Operator);

constexpr std::array<Handler, operator_kind_count> handlers{
    conditional,                               // if
    null_coalescing,                           // ??
    short_circuit<ShortCircuit::Implies>,      // implies
    short_circuit<ShortCircuit::Or>,           // or
    plain,                                     // |
    plain,                                     // xor
    short_circuit<ShortCircuit::And>,          // and
    plain,                                     // &
    comparison,                                // ==
    comparison,                                // ===
    comparison,                                // !=
    comparison,                                // !==
    classification<Classification::IsType>,    // istype
    classification<Classification::HasType>,   // hastype
    classification<Classification::TypeTest>,  // @
    classification<Classification::TypeTest>,  // @@
    classification<Classification::TypeCast>,  // as
    classification<Classification::MetaCast>,  // meta
    comparison,                                // <
    comparison,                                // <=
    comparison,                                // >
    comparison,                                // >=
    plain,                                     // ..
    plain,                                     // +
    plain,                                     // -
    plain,                                     // *
    plain,                                     // /
    plain,                                     // %
    plain,                                     // **
    plain,                                     // ^
    not_evaluable,                             // ~
    negation,                                  // not
    not_evaluable,                             // all
    quantity,                                  // [
    sequence,                                  // ,
    indexing,                                  // #
    not_evaluable,                             // .
    not_evaluable,                             // collect
    not_evaluable,                             // .?
};

}  // namespace

void Internal::compile_operator(CompilerState& c, const Expression& expression, Operator op) {
  auto index = static_cast<std::size_t>(op);
  if (index >= handlers.size()) throw std::out_of_range("invalid array<T, N> subscript");
  handlers[index](c, expression, op);
}

// [slot, operand]
void Internal::complete_classification(CompilerState& c, command::Classification kind, const Type& type) {
  const CompilerValue& operand = c.operand_stack.peek();
  (void)c.operand_stack.peek(1);  // the result slot lies below (a contract)
  if (operand.is_value()) {
    Value result = classify(kind, operand.as_value(), type, *c.stdlib);
    pop_operand(c);
    pop_operand(c);
    c.operand_stack.push(std::move(result));
    return;
  }
  Codegen& gen = *c.codegen;
  const Address& slot = c.operand_stack.peek(1).as_address();
  Address constant = gen.make_constant(Value{ElementRef{type}});
  const Address& value = operand.as_address();
  switch (kind) {
    case Classification::IsType:
      gen.write_is_type(slot, value, constant);
      break;
    case Classification::HasType:
      gen.write_has_type(slot, value, constant);
      break;
    case Classification::TypeTest:
      gen.write_type_test(slot, value, constant);
      break;
    case Classification::TypeCast:
      gen.write_type_cast(slot, value, constant);
      break;
    case Classification::MetaCast:
      gen.write_meta_cast(slot, value, constant);
      break;
  }
  pop_operand(c);
}

}  // namespace norvex::sysml::vm::detail

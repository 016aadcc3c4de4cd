// One step of the compile loop: what each command does with the operand stack and the code generator.
// A stack picture [slot, lhs, rhs] lists operand-stack entries bottom to top; "values" means that every
// entry a command reads is known now, which folds the operation; otherwise it is written as code.

#include <limits>

#include "sysml.interpreter/classification.hpp"
#include "sysml.interpreter/detail/compiler_internal.hpp"
#include "sysml.interpreter/messages.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/referent_members.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml::vm::detail {
namespace {

using namespace command;
namespace codes = messages::codes;

constexpr std::uint64_t largest_integer =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
// The count field of `concat` holds 16 bits.
constexpr std::size_t max_concat_items = 0xFFFF;

bool is_value(CompilerState& c, std::size_t offset) { return c.operand_stack.peek(offset).is_value(); }
const Value& value_at(CompilerState& c, std::size_t offset) {
  return c.operand_stack.peek(offset).as_value();
}

// The static type that messages show for an operand: an operand's own, a value's with its size as class.
StaticType shown_type(const CompilerValue& operand) {
  return operand.is_value() ? static_type_for_display(operand.as_value())
                            : operand.as_address().static_type();
}

// The i-th (from 1) input argument of an invocation, for reports on one argument; else the invocation.
const Element* argument_element(const Element* invocation, std::size_t i) {
  const auto* type = invocation != nullptr ? invocation->try_cast<Type>() : nullptr;
  if (type == nullptr) return invocation;
  const Element* found = invocation;
  std::size_t seen = 0;
  for_each_input_argument(*type, [&](const Feature& argument) {
    if (++seen == i) found = &argument;
  });
  return found;
}

struct Step {
  CompilerState& c;

  Codegen& gen() { return *c.codegen; }
  void pop() { Internal::pop_operand(c); }
  // Replaces the result slot (now on top) by a value; the slot's temporary was given back already.
  void replace_top(Value value) { c.operand_stack.peek() = CompilerValue{std::move(value)}; }

  void operator()(const PushElement& command) { c.operand_stack.push(Value{ElementRef{*command.element}}); }
  void operator()(const PushNull&) { c.operand_stack.push(Value{}); }
  void operator()(const PushSelfElement& command) { c.self_stack.push(Value{ElementRef{*command.element}}); }
  void operator()(const PopElement&) { c.element_stack.pop_back(); }
  void operator()(const PopSelf&) { c.self_stack.pop_n(1); }
  void operator()(const ParkSelfs& command) { move_top(c.self_stack, c.parked_selfs, command.count); }
  void operator()(const UnparkSelfs& command) { move_top(c.parked_selfs, c.self_stack, command.count); }
  // Moves the top `count` entries of one stack onto the other, keeping their order.
  static void move_top(Stack<CompilerValue>& from, Stack<CompilerValue>& to, std::uint32_t count) {
    auto moved = from.items().last(count);
    for (CompilerValue& entry : moved) to.push(std::move(entry));
    from.pop_n(count);
  }
  void operator()(const SetEntryMode& command) { c.entry_mode = command.mode; }
  void operator()(const command::AccessFeature& command) {
    Internal::access_quantity_feature(c, command.access);
  }

  void operator()(const BindSelf&) {
    c.self_stack.push(c.operand_stack.peek());
    if (is_value(c, 0))
      c.operand_stack.peek() = gen().allocate_temporary({StaticKind::element, MultiplicityClass::any});
  }

  void operator()(const AccessIfElement& command) {
    const CompilerValue* target = nullptr;
    if (command.on_operand)
      target = &c.operand_stack.peek();
    else if (!(c.entry_mode == filter_entry && c.self_stack.size() < 2))
      target = &c.self_stack.peek();
    if (target != nullptr && target->is_value() && target->as_value().is_element()) {
      Internal::access_feature(c, {command.feature, command.on_operand, command.replace_operand, true});
      return;
    }
    // Not an element: the work scheduled for one is skipped.
    c.command_stack.pop_n(command.count);
  }

  void operator()(const CompileExpression& command) { compile_expression(*command.expression); }

  void compile_expression(const Expression& e) {
    switch (e.type_id()) {
      case Types::Expression:
        c.operand_stack.push(Value{ElementRef{e}});
        return;
      case Types::LiteralBoolean:
        c.operand_stack.push(Value{static_cast<const LiteralBoolean&>(e).value()});
        return;
      case Types::LiteralRational:
        c.operand_stack.push(Value{static_cast<const LiteralRational&>(e).value()});
        return;
      case Types::LiteralString:
        c.operand_stack.push(Value{std::string{static_cast<const LiteralString&>(e).value()}});
        return;
      case Types::LiteralInteger: {
        std::uint64_t number = static_cast<const LiteralInteger&>(e).value();
        if (number > largest_integer) {
          Internal::report(c, &e, DiagnosticSeverity::warning, codes::integer_truncation,
                           messages::value_truncated, number, largest_integer);
          number = largest_integer;
        }
        c.operand_stack.push(Value{static_cast<std::int64_t>(number)});
        return;
      }
      case Types::LiteralInfinity:
        c.operand_stack.push(Value{Infinity{true}});
        return;
      case Types::NullExpression:
        c.operand_stack.push(Value{});
        return;
      case Types::OperatorExpression:
      case Types::IndexExpression:
        c.element_stack.push_back(&e);
        Internal::schedule(c, PopElement{});
        Internal::compile_operator(c, e, static_cast<const OperatorExpression&>(e).operator_kind());
        return;
      case Types::MetadataAccessExpression:
        return metadata_access(static_cast<const MetadataAccessExpression&>(e));
      case Types::FeatureReferenceExpression:
        return feature_reference(e);
      case Types::FeatureChainExpression:
        return Internal::compile_feature_chain(c, e);
      case Types::InvocationExpression:
      case Types::ConstructorExpression:
        return Internal::compile_invocation(c, e);
      case Types::TriggerInvocationExpression:
        return Internal::compile_trigger_invocation(c, e);
      case Types::SelectExpression:
      case Types::CollectExpression:
        Internal::error(c, &e, codes::unsupported_type, messages::compilation_unsupported,
                        type_name(e.type_id()));
        return;
      default:
        // No rule for this metaclass.
        throw BadVariantAccess{};
    }
  }

  // A reference to an expression that the reference owns (a body, a branch of a conditional) is that
  // expression; any other referent is accessed as a feature. An unresolved one is unlinked.
  void feature_reference(const Expression& e) {
    c.element_stack.push_back(&e);
    Internal::schedule(c, PopElement{});
    const Feature* feature = referent(e);
    if (feature == nullptr || is_placeholder(*feature))
      return Internal::error(c, &e, codes::reference_error, messages::unlinked_feature);
    if (const auto* owned = feature->try_cast<Expression>(); owned != nullptr && owned->owner().get() == &e)
      return Internal::schedule_expression(c, *owned);
    Internal::access_quantity_feature(c, {feature, 0, false, false});
  }

  void metadata_access(const MetadataAccessExpression& e) {
    const Element* referenced = referenced_element(e);
    if (referenced == nullptr || is_placeholder(*referenced)) {
      Internal::error(c, &e, codes::reference_error, messages::unlinked_metadata);
      c.operand_stack.push(Address::make({StaticKind::element, MultiplicityClass::any}, null_location));
      return;
    }
    std::vector<Value> metadata;
    collect_metadata_to(metadata, *referenced, *c.stdlib);
    c.operand_stack.push(Value::from_vector(std::move(metadata)));
  }

  void operator_failed(const OperatorFailure& failure) {
    if (failure.kind == OperatorFailureKind::too_large)
      return Internal::error(c, nullptr, codes::value_error, "{}", failure.message);
    Internal::error(c, nullptr, codes::evaluation_error, messages::evaluation_failed, failure.message);
  }

  // [slot, lhs, rhs]
  void operator()(const ApplyBinary& command) {
    if (is_value(c, 0) && is_value(c, 1)) {
      const Value& lhs = value_at(c, 1);
      const Value& rhs = value_at(c, 0);
      auto kernel = find_checked_operator(command.op, lhs.kind(), rhs.kind());
      if (!kernel)
        return Internal::error(c, nullptr, codes::type_error, messages::invalid_binary_operator,
                               operator_symbol(command.op), lhs.kind(), rhs.kind());
      auto result = (**kernel)(lhs, rhs);
      if (!result) return operator_failed(result.error());
      pop();
      pop();
      pop();
      c.operand_stack.push(std::move(*result));
      return;
    }
    Address lhs = c.operand_stack.peek(1).materialize(gen());
    Address rhs = c.operand_stack.peek(0).materialize(gen());
    gen().write_binary_operator(c.operand_stack.peek(2).as_address(), command.op, lhs, rhs);
    pop();
    pop();
  }

  // [slot, x]
  void operator()(const ApplyUnary& command) {
    if (is_value(c, 0)) {
      const Value& x = value_at(c, 0);
      auto kernel = find_checked_operator(command.op, x.kind(), ValueKind::null);
      if (!kernel)
        return Internal::error(c, nullptr, codes::type_error, messages::invalid_unary_operator,
                               operator_symbol(command.op), x.kind());
      auto result = (**kernel)(x, Value{});
      if (!result) return operator_failed(result.error());
      pop();
      pop();
      c.operand_stack.push(std::move(*result));
      return;
    }
    Address x = c.operand_stack.peek().materialize(gen());
    gen().write_unary_operator(c.operand_stack.peek(1).as_address(), command.op, x);
    pop();
  }

  // The entries as operands in the operand buffer; returns how many of them are temporaries.
  std::uint32_t materialize_all(std::span<const CompilerValue> entries) {
    c.operand_buffer.clear();
    std::uint32_t temporaries = 0;
    for (const CompilerValue& entry : entries) {
      c.operand_buffer.push_back(entry.materialize(gen()));
      if (entry.is_temporary()) ++temporaries;
    }
    return temporaries;
  }

  // [slot, then the n entries]
  void concatenate(std::uint32_t n) {
    auto entries = c.operand_stack.items().last(n);
    bool values = std::ranges::all_of(entries, [](const CompilerValue& v) { return v.is_value(); });
    if (values) {
      gen().release_temporary();
      Value::Array items;
      for (const CompilerValue& entry : entries) {
        if (auto appended = append_flattened(items, entry.as_value()); !appended)
          return Internal::error(c, nullptr, codes::value_error, "{}", appended.error());
      }
      c.operand_stack.pop_n(n);
      replace_top(Value::from_vector(std::move(items)));
      return;
    }
    // The count field cannot hold more; refusing here keeps corrupt code out of the script.
    if (n > max_concat_items)
      return Internal::error(c, nullptr, codes::internal, messages::internal_error_with,
                             messages::too_many_sequence_items);
    std::uint32_t temporaries = materialize_all(entries);
    gen().write_concat(c.operand_stack.peek(n).as_address(), c.operand_buffer);
    gen().release_temporaries(temporaries);
    c.operand_stack.pop_n(n);
    c.operand_buffer.clear();
    c.operand_buffer.shrink_to_fit();
  }
  void operator()(const Concatenate& command) { concatenate(command.count); }
  void operator()(const CollectValues& command) { concatenate(command.count); }

  // [slot, then the n arguments in parameter order]
  void operator()(const CallBuiltin& command) {
    auto arguments = c.operand_stack.items().last(command.count);
    auto types = builtin_function_argument_types(command.id);
    const Element* invocation = c.element_stack.empty() ? nullptr : c.element_stack.back();
    for (std::size_t i = 0; i < arguments.size() && i < types.size(); ++i) {
      if (!types[i]) continue;
      StaticType actual = shown_type(arguments[i]);
      if (is_compatible(actual, *types[i]) == Compatibility::never)
        Internal::error(c, argument_element(invocation, i + 1), codes::type_error,
                        messages::invalid_argument_type, actual, i + 1, types[i]->static_type());
    }
    if (c.failed) return;
    if (std::ranges::all_of(arguments, [](const CompilerValue& v) { return v.is_value(); })) {
      c.argument_buffer.clear();
      for (const CompilerValue& argument : arguments) c.argument_buffer.push_back(&argument.as_value());
      auto function = builtin_function(command.id);
      if (!function) throw std::out_of_range("invalid array<T, N> subscript");
      auto result = (**function)(c.argument_buffer);
      c.argument_buffer.clear();
      if (!result) return Internal::error(c, nullptr, result.error().code, "{}", result.error().message);
      gen().release_temporary();
      c.operand_stack.pop_n(command.count);
      replace_top(std::move(*result));
      return;
    }
    std::uint32_t temporaries = materialize_all(arguments);
    // Parameters left out at the end are passed as null, so the instruction always has the arity.
    while (c.operand_buffer.size() < types.size())
      c.operand_buffer.push_back(
          Address::make({StaticKind::null, MultiplicityClass::optional}, null_location));
    gen().write_call_builtin_function(c.operand_stack.peek(command.count).as_address(), command.id,
                                      std::span{c.operand_buffer}.first(types.size()));
    gen().release_temporaries(temporaries);
    c.operand_stack.pop_n(command.count);
    c.operand_buffer.clear();
  }

  // [slot, cond]
  void operator()(const IfBranch& command) {
    if (is_value(c, 0)) {
      bool taken = value_at(c, 0).to_bool();
      pop();
      pop();
      Internal::schedule_expression(c, taken ? *command.then_branch : *command.else_branch);
      return;
    }
    gen().write_jump_if_not_c(c.operand_stack.peek().as_address());
    pop();
    Internal::schedule(c, IfElseEnd{});
    Internal::schedule_expression(c, *command.else_branch);
    Internal::schedule(c, IfThenEnd{});
    Internal::schedule_expression(c, *command.then_branch);
  }

  // [slot, v]
  void operator()(const IfThenEnd&) {
    Address v = c.operand_stack.peek().materialize(gen());
    gen().write_assign_and_jump(c.operand_stack.peek(1).as_address(), v);
    pop();
  }
  void operator()(const IfElseEnd&) {
    Address v = c.operand_stack.peek().materialize(gen());
    gen().write_assign_value(c.operand_stack.peek(1).as_address(), v);
    pop();
    gen().patch_pending_jump();
  }

  // The truth of a value, with a warning on `on` when it is no bool.
  bool truth(const Value& value, const Expression* on) {
    if (!value.is_bool())
      Internal::report(c, on, DiagnosticSeverity::warning, codes::implicit_conversion,
                       messages::implicit_conversion, static_type_for_display(value), "bool");
    return value.to_bool();
  }

  // [slot, l]
  template <ShortCircuit K>
  void operator()(const Left<K>& command) {
    if (is_value(c, 0)) {
      bool b = truth(value_at(c, 0), command.left);
      // false decides `and` (false), true decides `or` (true), false decides `implies` (true).
      bool decided = K == ShortCircuit::Or ? b : !b;
      if (decided) {
        pop();
        gen().release_temporary();
        replace_top(Value{K != ShortCircuit::And});
        return;
      }
      Internal::schedule(c, Right<K>{command.right, true});
      Internal::schedule_expression(c, *command.right);
      pop();
      return;
    }
    const Address& l = c.operand_stack.peek().as_address();
    if constexpr (K == ShortCircuit::Or)
      gen().write_jump_if(l);
    else
      gen().write_jump_if_not(l);
    Internal::schedule(c, Right<K>{command.right, false});
    Internal::schedule_expression(c, *command.right);
    pop();
  }

  // [slot, r]
  template <ShortCircuit K>
  void operator()(const Right<K>& command) {
    if (command.left_was_value) {
      if (is_value(c, 0)) {
        gen().release_temporary();
        bool b = truth(value_at(c, 0), command.right);
        pop();
        replace_top(Value{b});
        return;
      }
      // The left value did not decide: the result is the truth of r.
      const Address& slot = c.operand_stack.peek(1).as_address();
      gen().write_jump_if_not_c(c.operand_stack.peek().as_address());
      gen().write_assign_and_jump(slot, gen().make_constant(Value{true}));
      gen().write_assign_value(slot, gen().make_constant(Value{false}));
      gen().patch_pending_jump();
      pop();
      return;
    }
    Address r = c.operand_stack.peek().materialize(gen());
    Address slot = c.operand_stack.peek(1).as_address();
    if constexpr (K == ShortCircuit::And) {
      gen().write_jump_if_not_b(r);
      pop();
      gen().write_assign_true_and_jump(slot);
    } else {
      gen().write_jump_if_b(r);
      pop();
      gen().write_assign_false_and_jump(slot);
    }
  }

  template <Classification K>
  void operator()(const Classify<K>& command) {
    Internal::complete_classification(c, K, *command.type);
  }

  // [slot, l]
  void operator()(const CoalesceLeft& command) {
    if (is_value(c, 0)) {
      gen().release_temporary();
      if (!value_at(c, 0).is_null()) {
        c.operand_stack.peek(1) = std::move(c.operand_stack.peek());
        c.operand_stack.pop_n(1);
        return;
      }
      c.operand_stack.pop_n(2);
      Internal::schedule_expression(c, *command.alternative);
      return;
    }
    gen().write_null_coalesce(c.operand_stack.peek(1).as_address(), c.operand_stack.peek().as_address());
    pop();
    Internal::schedule(c, CoalesceRight{});
    Internal::schedule_expression(c, *command.alternative);
  }

  // [slot, r]
  void operator()(const CoalesceRight&) {
    Address r = c.operand_stack.peek().materialize(gen());
    gen().finish_null_coalesce(c.operand_stack.peek(1).as_address(), r);
    pop();
  }

  // [slot, index, sequence]
  void operator()(const IndexSelect& command) {
    const CompilerValue& sequence = c.operand_stack.peek();
    const Type* type = sequence.is_value() ? static_type_of_value(sequence.as_value()).type_element
                                           : sequence.as_address().type_element;
    Internal::schedule(c, SequenceIndex{});
    const stdlib::Cached& library = *c.stdlib;
    auto elements = library.collection_elements();
    if (type != nullptr && library.array() && library.array_dimensions() && elements &&
        type->specializes(*library.array())) {
      Internal::schedule(c, command::AccessFeature{{&*elements, 1, true, false}});
      Internal::schedule(c, ArrayIndex{command.sequence});
      Internal::access_feature(c, {&*library.array_dimensions(), 1, false, false});
    } else if (type != nullptr && library.ordered_collection() && elements &&
               type->specializes(*library.ordered_collection())) {
      Internal::access_feature(c, {&*elements, 1, true, false});
    }
  }

  // [slot, indices, sequence, dimensions]
  void operator()(const ArrayIndex&) {
    if (is_value(c, 0) && is_value(c, 2)) {
      auto position = flat_array_index(value_at(c, 0), value_at(c, 2));
      if (!position)
        return Internal::error(c, nullptr, position.error().code, "{}", position.error().message);
      c.operand_stack.peek(2) = CompilerValue{Value{*position}};
      pop();
      return;
    }
    const CompilerValue& indices = c.operand_stack.peek(2);
    Address destination = indices.is_temporary()
                              ? indices.as_address()
                              : gen().allocate_temporary({StaticKind::integer, MultiplicityClass::one});
    Address dimensions = c.operand_stack.peek().materialize(gen());
    gen().write_get_array_index(destination, dimensions, indices.materialize(gen()));
    c.operand_stack.peek(2) = CompilerValue{destination};
    pop();
  }

  // [slot, index, sequence]
  void operator()(const SequenceIndex&) {
    if (is_value(c, 0) && is_value(c, 1)) {
      const Value& sequence = value_at(c, 0);
      const Value& index = value_at(c, 1);
      if (!index.is_integer())
        return Internal::error(c, nullptr, codes::type_error, messages::non_integer_index, index);
      auto item = sequence_item(sequence, index.get_integer() - 1);
      if (!item)
        return Internal::error(c, nullptr, codes::index_error, messages::index_out_of_bounds,
                               index.get_integer(), sequence.size());
      gen().release_temporary();
      c.operand_stack.pop_n(2);
      replace_top(std::move(*item));
      return;
    }
    Address sequence = c.operand_stack.peek().materialize(gen());
    Address index = c.operand_stack.peek(1).materialize(gen());
    gen().write_get_indexed(c.operand_stack.peek(2).as_address(), sequence, index);
    pop();
    pop();
  }
};

}  // namespace

void Internal::compile_loop(CompilerState& c, CompileCommand command) { std::visit(Step{c}, command); }

}  // namespace norvex::sysml::vm::detail

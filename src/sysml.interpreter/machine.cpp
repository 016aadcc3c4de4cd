#include "sysml.interpreter/machine.hpp"

#include <fmt/format.h>

#include <boost/container/small_vector.hpp>

#include "sysml.interpreter/builtin_functions.hpp"
#include "sysml.interpreter/classification.hpp"
#include "sysml.interpreter/feature_access.hpp"
#include "sysml.interpreter/operators.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml::vm {
namespace {

constexpr std::string_view internal = "internal";

const stdlib::Cached& empty_stdlib() {
  static const stdlib::Cached empty;
  return empty;
}

NullEnvironment& null_environment() {
  static NullEnvironment environment;
  return environment;
}

const Value& null_value() {
  static const Value value;
  return value;
}
const Value& true_value() {
  static const Value value{true};
  return value;
}
const Value& false_value() {
  static const Value value{false};
  return value;
}

// A failure of the instruction at hand, reported by the loop at that instruction.
struct Failure {
  std::string_view kind;
  std::string message;
};

}  // namespace

Machine::Machine(std::pmr::memory_resource* resource) : temporaries_(resource) {}

Machine::Machine(MachineOptions options, std::pmr::memory_resource* resource) : Machine(resource) {
  stdlib_ = std::move(options.stdlib);
  environment_ = std::move(options.environment);
  max_steps_ = options.max_steps;
}

ExecutionError Machine::make_error(std::string_view kind, std::string message) const {
  ExecutionError error{0, 255, kind, std::move(message)};
  if (activations_.empty()) return error;
  const ByteCodeCursor& cursor = current().frame.cursor;
  error.instruction = cursor.position();
  error.opcode = cursor.position() < cursor.code().size() ? cursor.read_u8(cursor.position()) : 255;
  return error;
}

const Value& Machine::load(AddressPointer location) {
  const Activation& a = current();
  switch (location.location >> 28) {
    case 0:
      return a.self;
    case 1: {
      auto constants = a.script->constants();
      if (location.index() >= constants.size())
        throw ExecutorException{make_error(internal, "constant pointer is out of range")};
      return constants[location.index()];
    }
    case 2: {
      std::size_t position = a.frame.temporaries_base + location.index();
      if (position >= temporaries_.size())
        throw ExecutorException{make_error(internal, "temporary pointer is out of range")};
      return temporaries_[position];
    }
    case 3:
      return null_value();
    case 4:
      return true_value();
    case 5:
      return false_value();
    default:
      throw ExecutorException{
          make_error(internal, fmt::format("invalid address space {}", location.location >> 28))};
  }
}

Value& Machine::load_mutable(AddressPointer location) {
  Activation& a = current();
  switch (location.location >> 28) {
    case 0:
      return a.self;
    case 2: {
      std::size_t position = a.frame.temporaries_base + location.index();
      if (position >= temporaries_.size()) temporaries_.resize(position + 1);
      return temporaries_[position];
    }
    default:
      throw ExecutorException{make_error(internal, "cannot load constant value as mutable")};
  }
}

Value Machine::take(AddressPointer location) {
  if (location.mode() == AddressMode::Temporary && location.is_valid())
    return std::move(load_mutable(location));
  return load(location);
}

std::expected<Value, ExecutionError> Machine::execute(const Script& script,
                                                      OptionalNodeRef<const Element> self,
                                                      std::span<const Value> arguments) {
  if (script.code().empty()) return Value{};
  temporaries_.assign(arguments.begin(), arguments.end());
  activations_.clear();
  std::optional<Frame> frame;
  if (self) {
    frame = script.find(*self);
    if (!frame) return std::unexpected(ExecutionError{0, 255, internal, "invalid entry point 'self'"});
  } else {
    frame = Frame{ByteCodeCursor{script.code()}, nullptr, 0};
  }
  Activation entry{*frame,
                   &script,
                   null_location,
                   0,
                   std::shared_ptr<const Script>(&script, [](const Script*) {}),
                   self ? Value{ElementRef{*self}} : Value{}};
  activations_.push_back(std::move(entry));
  try {
    return run(stdlib_ ? *stdlib_ : empty_stdlib(), environment_ ? *environment_ : null_environment());
  } catch (ExecutorException& e) {
    return std::unexpected(std::move(e.error()));
  } catch (const std::exception& e) {
    return std::unexpected(make_error(internal, e.what()));
  } catch (...) {
    return std::unexpected(make_error(internal, "unknown internal error"));
  }
}

std::expected<Value, ExecutionError> Machine::run(const stdlib::Cached& library, Environment& environment) {
  auto fail = [&](std::string_view kind, std::string message) {
    return std::unexpected(make_error(kind, std::move(message)));
  };
  boost::container::small_vector<const Value*, 16> arguments;
  for (std::uint64_t steps = 0;; ++steps) {
    if (steps >= max_steps_)
      return fail("runtime", fmt::format("Evaluation took more than {} steps", max_steps_));
    Activation& a = current();
    ByteCodeCursor& cursor = a.frame.cursor;
    std::uint8_t opcode = cursor.read_u8(cursor.position());
    if (opcode >= opcode_count) return fail(internal, fmt::format("unknown opcode {}", opcode));
    auto decoded = cursor.decode();
    if (!decoded) return fail(internal, std::string{decoded.error()});
    const Instruction& in = *decoded;
    auto at = [&](std::size_t i) { return in.location(i); };
    auto store = [&](std::size_t i, Value value) { load_mutable(at(i)) = std::move(value); };
    auto jump = [&](std::uint32_t target) -> bool { return cursor.jump_to(target).has_value(); };
    bool advance = true;

    switch (in.opcode) {
      case Opcode::Noop:
        break;
      case Opcode::Assign: {
        Value v = take(at(1));
        store(0, std::move(v));
        break;
      }
      case Opcode::Jump:
        if (!jump(in.operands[0])) return fail(internal, std::string{bytecode_messages::jump_out_of_bounds});
        advance = false;
        break;
      case Opcode::JumpIf:
      case Opcode::JumpIfNot:
      case Opcode::JumpIfNull: {
        const Value& v = load(at(0));
        bool taken =
            in.opcode == Opcode::JumpIfNull ? v.is_null() : (v.to_bool() == (in.opcode == Opcode::JumpIf));
        if (taken) {
          if (!jump(in.operands[1]))
            return fail(internal, std::string{bytecode_messages::jump_out_of_bounds});
          advance = false;
        }
        break;
      }
      case Opcode::OperatorValidated:
      case Opcode::Operator: {
        const Value& lhs = load(at(1));
        const Value& rhs = load(at(3));
        auto op = static_cast<std::uint8_t>(in.operands[2]);
        std::size_t index =
            op * 121u + static_cast<std::size_t>(lhs.kind()) * 11u + static_cast<std::size_t>(rhs.kind());
        if (index >= operator_table_size) throw std::out_of_range("invalid array<T, N> subscript");
        Value result;
        if (in.opcode == Opcode::OperatorValidated) {
          auto kernel = validated_operator_table[index];
          if (kernel == nullptr)
            return fail("runtime", fmt::format("Invalid operator '{}' for operand types '{}' and '{}'",
                                               operator_symbol(op), lhs.kind(), rhs.kind()));
          result = kernel(lhs, rhs);
        } else {
          auto kernel = checked_operator_table[index];
          if (kernel == nullptr)
            return fail("runtime", fmt::format("Invalid operator '{}' for operand types '{}' and '{}'",
                                               operator_symbol(op), lhs.kind(), rhs.kind()));
          auto checked = kernel(lhs, rhs);
          if (!checked) {
            // A result beyond the budget fails as a concatenation beyond it does.
            std::string_view kind =
                checked.error().kind == OperatorFailureKind::too_large ? "value-error" : internal;
            return fail(kind, std::string{checked.error().message});
          }
          result = std::move(*checked);
        }
        store(0, std::move(result));
        break;
      }
      case Opcode::IsType:
      case Opcode::HasType:
      case Opcode::TypeTest:
      case Opcode::TypeCast:
      case Opcode::MetaCast: {
        const Value& value = load(at(1));
        const Type& type = load(at(2)).get_element()->cast<Type>();
        Value result;
        switch (in.opcode) {
          case Opcode::IsType:
            result = Value{is_type_all(value, type, library)};
            break;
          case Opcode::HasType:
            result = Value{has_type_all(value, type, library)};
            break;
          case Opcode::TypeTest:
            result = Value{type_test_any(value, type, library)};
            break;
          default:
            result = type_cast(value, type, library);
        }
        store(0, std::move(result));
        break;
      }
      case Opcode::Concat: {
        Value::Array items;
        for (std::uint32_t i = 0; i < in.trailing_count; ++i) {
          AddressPointer item{cursor.read_u32(in.trailing_offset + 4 * i)};
          auto appended = item.mode() == AddressMode::Temporary && item.is_valid()
                              ? append_flattened(items, std::move(load_mutable(item)))
                              : append_flattened(items, load(item));
          if (!appended) return fail("value-error", std::string{appended.error()});
        }
        store(0, Value::from_vector(std::move(items)));
        break;
      }
      case Opcode::GetIndexed: {
        const Value& index = load(at(2));
        if (!index.is_integer()) return fail("type", "indexing expected integer");
        auto item = sequence_item(load(at(1)), index.get_integer() - 1);
        if (!item) return fail("index", "index out of bounds");
        store(0, std::move(*item));
        break;
      }
      case Opcode::GetMetadata: {
        const Element& element = *load(at(1)).get_element();
        std::vector<Value> metadata;
        collect_metadata_to(metadata, element, library);
        store(0, Value::from_vector(std::move(metadata)));
        break;
      }
      case Opcode::GetMemberFeature: {
        Value object = load(at(1));
        const Feature* feature = load(at(2)).get_element()->try_cast<Feature>();
        if (feature == nullptr) return fail("type", "non-feature member is not accessible");
        auto found = member_features(object, *feature, false);
        if (!found) return fail(found.error().code, std::move(found.error().message));
        store(0, std::move(*found));
        break;
      }
      case Opcode::GetArrayIndex: {
        auto position = flat_array_index(load(at(1)), load(at(2)));
        if (!position) return fail(position.error().code, std::move(position.error().message));
        store(0, Value{*position});
        break;
      }
      case Opcode::GetAnnotatedElements: {
        auto elements = annotated_elements(library, load(at(1)));
        if (!elements) return fail(elements.error().code, std::move(elements.error().message));
        store(0, std::move(*elements));
        break;
      }
      case Opcode::EvaluateFeature: {
        std::int64_t count = load(at(1)).size();
        if (a.iteration == 0) {
          store(0, Value{});
        } else {
          Value item = take(at(2));
          Value& destination = load_mutable(at(0));
          if (auto joined = destination.concat(std::span<const Value>{&item, 1}); !joined)
            return fail("value-error", std::string{joined.error()});
        }
        if (count < 0 || a.iteration >= static_cast<std::uint64_t>(count)) {
          a.iteration = 0;
          break;
        }
        auto item = sequence_item(load(at(1)), a.iteration);
        ++a.iteration;
        advance = false;
        if (!item || !item->is_element()) return fail(internal, "cannot evaluate built-in data type");
        const Element& element = *item->get_element();
        if (const auto* feature = element.try_cast<Feature>()) {
          if (value_expression(*feature) == nullptr) {
            store(2, Value{ElementRef{element}});
            break;
          }
          std::shared_ptr<const Script> script;
          if (feature->document() == a.script->document()) {
            script = a.owner;
          } else if (feature->document() != nullptr) {
            if (auto found = environment.find_script(*feature->document())) script = std::move(*found);
          }
          if (!script) return fail(internal, "script for feature has not been compiled yet");
          auto frame = script->find(ElementRef{*feature});
          if (!frame) return fail(internal, "feature value has not been compiled");
          if (activations_.size() >= max_activation_depth)
            return fail(internal,
                        fmt::format("nested feature evaluations deeper than {}", max_activation_depth));
          // The value is seen from the item of the object in which the feature was found, as in
          // direct evaluation: the redefinitions of that object decide what the value reads. An item
          // that is no type leaves the current self in place.
          Value self = a.self;
          auto object = sequence_item(load(at(3)), static_cast<std::int64_t>(a.iteration - 1));
          if (object && object->is_metaclass()) object = Value{object->get_metaclass().element};
          if (object && object->is_element() && object->get_element()->try_cast<Type>() != nullptr)
            self = std::move(*object);
          frame->temporaries_base = temporaries_.size();
          const Script* raw = script.get();
          activations_.push_back(Activation{*frame, raw, at(2), 0, std::move(script), std::move(self)});
          break;
        }
        if (element.try_cast<Type>() != nullptr) {
          store(2, Value{ElementRef{element}});
          break;
        }
        return fail(internal, "cannot evaluate non-feature element");
      }
      case Opcode::CallBuiltin: {
        auto id = static_cast<BuiltinFunctionID>(in.operands[1]);
        arguments.clear();
        for (std::uint32_t i = 0; i < in.trailing_count; ++i)
          arguments.push_back(&load(AddressPointer{cursor.read_u32(in.trailing_offset + 4 * i)}));
        auto function = builtin_function(id);
        if (!function) throw std::bad_optional_access{};
        auto result = (**function)(arguments);
        arguments.clear();
        if (!result) return fail(result.error().code, std::move(result.error().message));
        store(0, std::move(*result));
        break;
      }
      case Opcode::End: {
        Value result = take(at(0));
        if (activations_.size() == 1) return result;
        std::size_t base = a.frame.temporaries_base;
        AddressPointer return_address = a.return_address;
        temporaries_.resize(base);
        activations_.pop_back();
        load_mutable(return_address) = std::move(result);
        advance = false;
        break;
      }
    }
    if (advance) {
      if (!current().frame.cursor.advance(in.size))
        return fail(internal, std::string{bytecode_messages::advance_past_end});
    }
  }
}

}  // namespace norvex::sysml::vm

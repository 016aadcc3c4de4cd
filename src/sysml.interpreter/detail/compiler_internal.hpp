#pragma once
// The working parts of the compiler: the stacks of the compile loop, the compiler's operand
// (`CompilerValue`), the 36 commands (`CompileCommand`), the state a compiler keeps between calls
// (`CompilerState`), and `Internal`, the functions of the driver, the loop and the operator handlers.
//
// The loop never recurses over expressions: a handler pushes the command that must run last first and
// leaves results on the operand stack. Whatever can be computed from values is computed at once;
// only operations on run-time operands go through the code generator.

#include <fmt/format.h>

#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/contract.hpp"
#include "sysml.interpreter/classification.hpp"
#include "sysml.interpreter/compiler.hpp"
#include "sysml.interpreter/operators.hpp"

namespace norvex::sysml {
class Type;
class Feature;
class Expression;
class MetadataAccessExpression;
}  // namespace norvex::sysml

namespace norvex::sysml::vm {

// The request to access one feature, as the feature-access commands carry it.
struct AccessFeature {
  const Feature* feature = nullptr;
  // Non-zero: the object is the operand on top of the stack (a member access); zero: the current self.
  std::uint8_t on_operand = 0;
  // The result replaces the object operand, which is consumed.
  bool replace_operand = false;
  // Meeting the feature itself does not end the search for a feature that redefines it.
  bool keep_looking = false;
};

namespace detail {

// Reading the wrong alternative of a compiler operand: the text reaches diagnostics, so it is ours.
class BadVariantAccess : public std::bad_variant_access {
 public:
  const char* what() const noexcept override { return "bad variant access"; }
};

// A vector used as a stack; `peek(0)` is the top.
template <class T>
class Stack {
 public:
  explicit Stack(std::pmr::memory_resource* resource) : items_(resource) {}

  std::size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  T& peek(std::size_t offset = 0) {
    NORVEX_PRECONDITION(offset < this->size());
    return items_[items_.size() - 1 - offset];
  }
  const T& peek(std::size_t offset = 0) const {
    NORVEX_PRECONDITION(offset < this->size());
    return items_[items_.size() - 1 - offset];
  }
  // Removes the top n entries and nothing else.
  void pop_n(std::size_t n) {
    NORVEX_PRECONDITION(n <= this->size());
    items_.erase(items_.end() - static_cast<std::ptrdiff_t>(n), items_.end());
  }
  void push(T value) { items_.push_back(std::move(value)); }
  void clear() noexcept { items_.clear(); }
  // The entries from the bottom.
  std::span<T> items() noexcept { return items_; }

 private:
  std::pmr::vector<T> items_;
};

// A compiler operand: a run-time location (alternative 0), a value known now (1), or a value known now
// that a body pushed as its `self` (2), which feature lookup treats apart.
class CompilerValue {
 public:
  CompilerValue(Address address) noexcept : address_{address}, alternative_{0} {}
  CompilerValue(Value value) noexcept : value_{std::move(value)}, alternative_{1} {}
  static CompilerValue body_self(Value value) {
    CompilerValue result{std::move(value)};
    result.alternative_ = 2;
    return result;
  }

  bool is_value() const noexcept { return alternative_ != 0; }
  bool is_body_self() const noexcept { return alternative_ == 2; }
  bool is_temporary() const noexcept { return alternative_ == 0 && address_.is_temporary(); }
  // BadVariantAccess for the other alternatives.
  const Address& as_address() const;
  const Value& as_value() const;
  Value& as_value();
  // The operand: an address stays, a value becomes a constant of the generator.
  Address materialize(Codegen& codegen) const;

 private:
  // One of the two is in use, as `alternative_` says.
  Value value_;
  Address address_;
  std::uint8_t alternative_;
};

namespace command {

enum class ShortCircuit : std::uint8_t { And, Or, Implies };
enum class Classification : std::uint8_t { IsType, HasType, TypeTest, TypeCast, MetaCast };

struct PushElement {
  const Element* element;
};
struct CompileExpression {
  const Expression* expression;
};
struct ApplyBinary {
  Operator op;
};
struct ApplyUnary {
  Operator op;
};
struct Concatenate {
  std::uint32_t count;
};
struct CallBuiltin {
  BuiltinFunctionID id;
  std::uint32_t count;
};
struct AccessFeature {
  vm::AccessFeature access;
};
struct CollectValues {
  std::uint32_t count;
};
struct PopElement {};
struct IfBranch {
  const Expression* then_branch;
  const Expression* else_branch;
};
struct IfThenEnd {};
struct IfElseEnd {};
template <ShortCircuit K>
struct Left {
  const Expression* left;
  const Expression* right;
};
template <ShortCircuit K>
struct Right {
  const Expression* right;
  bool left_was_value;
};
template <Classification K>
struct Classify {
  const Type* type;
};
struct CoalesceLeft {
  const Expression* alternative;
};
struct CoalesceRight {};
struct IndexSelect {
  const Expression* sequence;
};
struct ArrayIndex {
  const Expression* sequence;
};
struct SequenceIndex {};
struct PushSelfElement {
  const Element* element;
};
struct BindSelf {};
struct PopSelf {};
// Moves the top `count` selfs aside, and back: an argument of a running invocation is evaluated with
// the selfs of its call site, so that the parameters it reads are those of the invocation that made
// the call, not of the one it binds (`G(n - 1)` inside a body of `H` reads H's `n`; a recursive call
// reads the previous level's).
struct ParkSelfs {
  std::uint32_t count;
};
struct UnparkSelfs {
  std::uint32_t count;
};
struct SetEntryMode {
  std::uint8_t mode;
};
struct AccessIfElement {
  const Feature* feature;
  std::uint32_t count;
  bool on_operand;
  bool replace_operand;
};
struct PushNull {};

using AndLeft = Left<ShortCircuit::And>;
using OrLeft = Left<ShortCircuit::Or>;
using ImpliesLeft = Left<ShortCircuit::Implies>;
using AndRight = Right<ShortCircuit::And>;
using OrRight = Right<ShortCircuit::Or>;
using ImpliesRight = Right<ShortCircuit::Implies>;
using IsType = Classify<Classification::IsType>;
using HasType = Classify<Classification::HasType>;
using TypeTest = Classify<Classification::TypeTest>;
using TypeCast = Classify<Classification::TypeCast>;
using MetaCast = Classify<Classification::MetaCast>;

}  // namespace command

// The alternative's index is the command kind.
using CompileCommand =
    std::variant<command::PushElement, command::CompileExpression, command::ApplyBinary, command::ApplyUnary,
                 command::Concatenate, command::CallBuiltin, command::AccessFeature, command::CollectValues,
                 command::PopElement, command::IfBranch, command::IfThenEnd, command::IfElseEnd,
                 command::AndLeft, command::OrLeft, command::ImpliesLeft, command::AndRight, command::OrRight,
                 command::ImpliesRight, command::IsType, command::HasType, command::TypeTest,
                 command::TypeCast, command::MetaCast, command::CoalesceLeft, command::CoalesceRight,
                 command::IndexSelect, command::ArrayIndex, command::SequenceIndex, command::PushSelfElement,
                 command::BindSelf, command::PopSelf, command::SetEntryMode, command::AccessIfElement,
                 command::PushNull, command::ParkSelfs, command::UnparkSelfs>;
static_assert(std::variant_size_v<CompileCommand> == 36);

// The argument slots of one call: the value expressions in parameter order (null for an argument not
// given), and the named arguments by interned name. Reused by every binding of a compiler.
class ArgumentCollector {
 public:
  // Binds the arguments of `invocation` to the parameters of `callee`; valid until the next binding.
  std::span<const Expression* const> collect_named(const Type& callee, const Expression& invocation);

 private:
  boost::container::small_vector<const Expression*, 8> slots_;
  boost::unordered_flat_map<const void*, const Expression*> named_;
};

// 0 ordinary, 1 while the unit of a quantity is compiled, 2 filter evaluation.
enum EntryMode : std::uint8_t { ordinary_entry = 0, quantity_entry = 1, filter_entry = 2 };

// Everything a compiler keeps between calls; each call resets the stacks, the flags and the sink.
class CompilerState final : public Compiler {
 public:
  CompilerState() = default;

  std::pmr::unsynchronized_pool_resource pool;
  // The elements that frame diagnostics; the driver sets the bottom entry.
  std::pmr::vector<const Element*> element_stack{&pool};
  Stack<CompileCommand> command_stack{&pool};
  Stack<CompilerValue> operand_stack{&pool};
  // What `self` stands for; bodies entered by the loop push and pop their own.
  Stack<CompilerValue> self_stack{&pool};
  // The selfs set aside while an argument is evaluated at its call site (`ParkSelfs`).
  Stack<CompilerValue> parked_selfs{&pool};
  std::uint64_t max_steps = default_max_steps;
  // Set by the first error of a call and never cleared by a later report.
  bool failed = false;
  bool evaluating = false;
  bool experimental_quantities = false;
  bool allow_user_functions = true;
  std::uint8_t entry_mode = ordinary_entry;
  Codegen* codegen = nullptr;
  const stdlib::Cached* stdlib = nullptr;
  DiagnosticSink sink;
  std::vector<Value> metadata_buffer;
  boost::container::small_vector<Address, 16> operand_buffer;
  boost::container::small_vector<const Value*, 16> argument_buffer;
  boost::container::small_vector<const Expression*, 8> operands;
  ArgumentCollector arguments;
  // The object of feature accesses at the top level of a filter evaluation.
  std::optional<Value> null_value{Value{}};
};

// Calls `f` with each input argument of an invocation or operator expression, in order: its own
// features of the feature-membership family whose direction is in or inout. A callable that returns
// bool ends the walk by returning false.
template <class F>
void for_each_input_argument(const Type& invocation, F&& f);
// The value expression of the first input argument (the source of a chain, the argument of a
// trigger), or null.
inline const Expression* first_argument_value(const Type& invocation);

struct Internal {
  static CompilerState& state(Compiler& compiler) noexcept { return static_cast<CompilerState&>(compiler); }

  // The driver: compiles or evaluates `entry` (an Expression or a Feature) and returns its one result.
  static std::optional<CompilerValue> compile_expression(CompilerState& c, Codegen& codegen,
                                                         const Element& entry, const CompileOptions& options,
                                                         DiagnosticSink sink, bool evaluating,
                                                         std::optional<Value> initial_self,
                                                         std::uint8_t entry_mode);
  // The value of a driver result; an operand where a value was expected is reported as internal.
  static std::optional<Value> take_value(CompilerState& c, std::optional<CompilerValue> result);

  // Executes one command.
  static void compile_loop(CompilerState& c, CompileCommand command);
  static void compile_operator(CompilerState& c, const Expression& expression, Operator op);
  static void complete_classification(CompilerState& c, command::Classification kind, const Type& type);
  // One access of a feature's value, by the rules for self, annotated elements, reflection and
  // ordinary evaluation; the quantity variant first gives units their value in SI base units.
  static void access_feature(CompilerState& c, const AccessFeature& access);
  static void schedule_unit_conversion(CompilerState& c, const Feature& factor, const Feature& reference);
  static void access_quantity_feature(CompilerState& c, const AccessFeature& access);
  static StaticType static_type_of_feature(CompilerState& c, const Feature& feature);
  static void compile_feature_chain(CompilerState& c, const Expression& e);
  // Invocations of built-in and user-defined functions, constructors and trigger invocations.
  static void compile_invocation(CompilerState& c, const Expression& e);
  static void compile_function_call(CompilerState& c, const Expression& e, const Type& callee);
  static void compile_constructor(CompilerState& c, const Expression& e);
  static void compile_trigger_invocation(CompilerState& c, const Expression& e);

  static void push_result_slot(CompilerState& c, const StaticType& type);
  // Pops the top operand, giving a temporary back to the generator first.
  static void pop_operand(CompilerState& c);
  static void schedule(CompilerState& c, CompileCommand command) { c.command_stack.push(std::move(command)); }
  static void schedule_expression(CompilerState& c, const Expression& expression) {
    c.command_stack.push(command::CompileExpression{&expression});
  }

  // Reports on `on` (the innermost entry of the element stack when null); an error marks the call failed.
  static void vreport(CompilerState& c, const Element* on, DiagnosticSeverity severity, std::string_view code,
                      fmt::string_view format, fmt::format_args arguments);
  template <class... Args>
  static void report(CompilerState& c, const Element* on, DiagnosticSeverity severity, std::string_view code,
                     fmt::format_string<Args...> format, Args&&... arguments) {
    vreport(c, on, severity, code, format, fmt::make_format_args(arguments...));
  }
  template <class... Args>
  static void error(CompilerState& c, const Element* on, std::string_view code,
                    fmt::format_string<Args...> format, Args&&... arguments) {
    vreport(c, on, DiagnosticSeverity::error, code, format, fmt::make_format_args(arguments...));
  }
};

}  // namespace detail
}  // namespace norvex::sysml::vm

#include "sysml.model/generated/all_elements.hpp"

namespace norvex::sysml::vm::detail {

template <class F>
void for_each_input_argument(const Type& invocation, F&& f) {
  const auto& rows = invocation.children();
  const auto kinds = rows.relationship_types();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (!is_subtype_of(kinds[i], Types::FeatureMembership)) continue;
    const auto* feature = rows.related_elements()[i]->try_cast<Feature>();
    if (feature == nullptr || !feature->direction() || *feature->direction() == FeatureDirectionKind::out)
      continue;
    if constexpr (std::is_same_v<std::invoke_result_t<F&, const Feature&>, bool>) {
      if (!f(*feature)) return;
    } else {
      f(*feature);
    }
  }
}

inline const Expression* first_argument_value(const Type& invocation) {
  const Expression* value = nullptr;
  for_each_input_argument(invocation, [&](const Feature& argument) {
    value = value_expression(argument);
    return false;
  });
  return value;
}

}  // namespace norvex::sysml::vm::detail

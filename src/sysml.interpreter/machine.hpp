#pragma once
// `Machine`: runs the bytecode of a `Script` for one of its features to one value or one
// `ExecutionError`. Nested feature evaluations push activations that share one vector of
// temporaries; an `Environment` finds the scripts of other documents. A machine serves one thread at
// a time and keeps its vectors between runs.

#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sysml.interpreter/bytecode.hpp"
#include "sysml.interpreter/script.hpp"
#include "sysml.interpreter/value.hpp"

namespace norvex {
class BasicDocument;
}

namespace norvex::sysml::vm {

struct ExecutionError {
  // Offset of the failing instruction in its activation's code; 0 when none ran.
  std::uint32_t instruction = 0;
  // The opcode byte there; 255 when none ran.
  std::uint8_t opcode = 255;
  // "internal", "type", "runtime", "index", or the code of an operation's error.
  std::string_view kind;
  std::string message;

  friend bool operator==(const ExecutionError&, const ExecutionError&) = default;
};

// Carries an error out of address resolution to `Machine::execute`, which alone catches it.
class ExecutorException : public std::exception {
 public:
  explicit ExecutorException(ExecutionError error) : error_(std::move(error)) {}
  ExecutionError& error() noexcept { return error_; }

 private:
  ExecutionError error_;
};

// Finds the script compiled for the features of a document.
class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::shared_ptr<const Script>> find_script(const BasicDocument& document) = 0;
};

// Knows no script.
class NullEnvironment final : public Environment {
 public:
  std::optional<std::shared_ptr<const Script>> find_script(const BasicDocument&) override {
    return std::nullopt;
  }
};

struct MachineOptions {
  std::shared_ptr<const stdlib::Cached> stdlib;
  std::shared_ptr<Environment> environment;
  // Instructions one `execute` may run, nested evaluations included, before it fails as "runtime": feature
  // values that refer to each other can take exponentially many steps, and a caller such as an editor
  // must get an answer.
  std::uint64_t max_steps = 10'000'000;
};

class Machine {
 public:
  // Nested evaluations deeper than this fail as "internal" instead of exhausting memory.
  static constexpr std::size_t max_activation_depth = 4096;

  explicit Machine(std::pmr::memory_resource* resource = std::pmr::get_default_resource());
  Machine(MachineOptions options, std::pmr::memory_resource* resource = std::pmr::get_default_resource());

  std::shared_ptr<const stdlib::Cached> stdlib() const { return stdlib_; }
  std::shared_ptr<Environment> environment() const { return environment_; }
  void set_stdlib(std::shared_ptr<const stdlib::Cached> stdlib) { stdlib_ = std::move(stdlib); }
  std::uint64_t max_steps() const noexcept { return max_steps_; }
  void set_environment(std::shared_ptr<Environment> environment) { environment_ = std::move(environment); }

  // Runs the code recorded for `self` (offset 0 without an element) with the arguments as the first
  // temporaries.
  std::expected<Value, ExecutionError> execute(const Script& script, OptionalNodeRef<const Element> self,
                                               std::span<const Value> arguments);

  // Address resolution in the current activation; faults throw `ExecutorException`.
  const Value& load(AddressPointer location);
  Value& load_mutable(AddressPointer location);
  Value take(AddressPointer location);
  ExecutionError make_error(std::string_view kind, std::string message) const;

  // What the last run left, for inspection.
  std::span<const Value> temporaries() const noexcept { return temporaries_; }

 private:
  struct Activation {
    Frame frame;
    const Script* script = nullptr;
    AddressPointer return_address;
    std::uint32_t iteration = 0;
    std::shared_ptr<const Script> owner;
    Value self;
  };
  struct Run;

  std::expected<Value, ExecutionError> run(const stdlib::Cached& library, Environment& environment);
  Activation& current() { return activations_.back(); }
  const Activation& current() const { return activations_.back(); }

  std::pmr::vector<Value> temporaries_;
  std::pmr::vector<Activation> activations_;
  std::shared_ptr<const stdlib::Cached> stdlib_;
  std::shared_ptr<Environment> environment_;
  std::uint64_t max_steps_ = MachineOptions{}.max_steps;
};

}  // namespace norvex::sysml::vm

#pragma once
// `Compiler`: a non-recursive compiler/virtual machine for KerML and SysML expressions. Every entry
// point ends in one driver that walks the expression with a stack of commands, folding every
// operation whose inputs are known into a value. With `NullCodegen` it is the evaluator (`evaluate*`);
// with a `ByteCodegen` it writes a script (`compile*`).
//
// Problems in the model are diagnostics, handed to a `DiagnosticSink` that formats them only when it
// keeps them. An error ends the compilation after the current command; a warning does not, and never
// turns a failed evaluation into a success. A compiler keeps its buffers between calls and serves one
// call at a time; calls on different compilers run in parallel.

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "basic_parser/diagnostic.hpp"
#include "sysml.interpreter/codegen.hpp"
#include "sysml.interpreter/value.hpp"

namespace norvex::sysml {
class Element;
class Expression;
class Feature;
}  // namespace norvex::sysml

namespace norvex::sysml::vm {

namespace detail {
struct Internal;
}

struct CompileOptions {
  // The element in whose context the entry is compiled; derived from an expression entry when null.
  const Element* scope = nullptr;
  // Library elements for reflection, quantities and type tests; an empty cache when null.
  const stdlib::Cached* stdlib = nullptr;
  // The outermost element of every diagnostic's element stack; the scope when null.
  const Element* report_anchor = nullptr;
  // Evaluate scalar quantities in SI units.
  bool experimental_quantities = false;
  // When false only built-in functions are invoked.
  bool allow_user_functions = true;
};

// The options of the evaluations that name only these three.
struct EvaluateOptions {
  const Element* scope = nullptr;
  const stdlib::Cached* stdlib = nullptr;
  bool experimental_quantities = false;
};

// Receives each diagnostic: the element stack (outermost first), the arguments of the report (element,
// code, severity), and the message's format and arguments, which only a sink that keeps the
// diagnostic formats. A sink without a function discards everything.
struct DiagnosticSink {
  using Function = void (*)(void* user_data, std::span<const Element* const> elements, DiagnosticArgs& args,
                            fmt::string_view format, fmt::format_args arguments);
  void* user_data = nullptr;
  Function function = nullptr;
};

// Messages emitted during compilation or evaluation.
struct CompilationReport {
  // Whether the compilation or evaluation completed with a fatal error: no result was produced.
  bool fatal = false;
  std::pmr::vector<Diagnostic> diagnostics;
};

struct EvaluationResult {
  std::optional<Value> value;
  CompilationReport report;
};

class Compiler {
 public:
  static constexpr std::uint64_t default_max_steps = 100000;

  static std::unique_ptr<Compiler> create();
  static std::unique_ptr<Compiler> create_with_max_steps(std::uint64_t max_steps);
  virtual ~Compiler();
  Compiler(const Compiler&) = delete;
  Compiler& operator=(const Compiler&) = delete;

  // Maximum number of steps (commands) an expression evaluation may take.
  std::uint64_t max_steps() const noexcept;
  void set_max_steps(std::uint64_t max_steps) noexcept;

  // Compile mode: writes the entry's code through the generator; true when a result was produced.
  bool compile(Codegen& codegen, const Element& entry, const CompileOptions& options, DiagnosticSink sink);
  CompilationReport compile_report(Codegen& codegen, const Element& entry, const CompileOptions& options,
                                   std::pmr::memory_resource* resource = std::pmr::get_default_resource());

  // Evaluation mode: the entry's value, or nothing when the evaluation failed.
  std::optional<Value> evaluate(const Element& entry, const CompileOptions& options, DiagnosticSink sink);
  std::optional<Value> evaluate_with_options(const Element& entry, const EvaluateOptions& options,
                                             DiagnosticSink sink);
  EvaluationResult evaluate_to_report(const Expression& expression, const CompileOptions& options);
  // Evaluate `feature` in `scope`, taking into account redefinitions.
  EvaluationResult evaluate_feature_to_report(const Feature& feature, const EvaluateOptions& options);
  // Evaluate `filter` expression on the metadata of `target`. Absolute feature references are resolved
  // at the package level.
  EvaluationResult evaluate_filter_to_report(const Element& target, const Expression& filter,
                                             const stdlib::Cached* stdlib);

 protected:
  Compiler() = default;

 private:
  friend struct detail::Internal;
};

// The scope that an expression is evaluated in when the caller gives none: the type that owns the
// feature whose value the expression is, climbing out of invocation arguments; else the expression.
const Element& default_scope(const Expression& expression);

}  // namespace norvex::sysml::vm

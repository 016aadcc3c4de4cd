#include "sysml.interpreter/compiler.hpp"

#include <exception>
#include <utility>

#include "sysml.interpreter/classification.hpp"
#include "sysml.interpreter/detail/compiler_internal.hpp"
#include "sysml.interpreter/messages.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml::vm {
namespace {

using detail::CompilerState;
using detail::CompilerValue;
using detail::Internal;

// The cache of callers that give none: it holds nothing, so every lookup through it finds nothing.
const stdlib::Cached& default_stdlib() {
  static const stdlib::Cached empty;
  return empty;
}

void collect_report_diagnostic(void* user_data, std::span<const Element* const>, DiagnosticArgs& args,
                               fmt::string_view format, fmt::format_args arguments) {
  static_cast<CompilationReport*>(user_data)->diagnostics.push_back(args.to_diagnostic(format, arguments));
}

DiagnosticSink report_sink(CompilationReport& report) { return {&report, &collect_report_diagnostic}; }

}  // namespace

const Element& default_scope(const Expression& expression) {
  const Element* scope = &expression;
  const Expression* current = &expression;
  while (true) {
    const Element* owner = current->parent_element();
    if (owner == nullptr || !owner->is(Types::FeatureValue)) break;
    const Feature* feature = feature_with_value(static_cast<const FeatureValue&>(*owner));
    const Type* type = feature != nullptr ? feature->owning_type() : nullptr;
    if (type == nullptr) break;
    scope = type;
    // An argument of an invocation: the invocation's own context decides.
    if (!type->is(Types::InvocationExpression)) break;
    current = static_cast<const Expression*>(type);
  }
  return *scope;
}

namespace detail {

const Address& CompilerValue::as_address() const {
  if (alternative_ != 0) throw BadVariantAccess{};
  return address_;
}

const Value& CompilerValue::as_value() const {
  if (alternative_ == 0) throw BadVariantAccess{};
  return value_;
}

Value& CompilerValue::as_value() {
  if (alternative_ == 0) throw BadVariantAccess{};
  return value_;
}

Address CompilerValue::materialize(Codegen& codegen) const {
  return is_value() ? codegen.make_constant(value_) : address_;
}

void Internal::push_result_slot(CompilerState& c, const StaticType& type) {
  c.operand_stack.push(c.codegen->allocate_temporary(type));
}

void Internal::pop_operand(CompilerState& c) {
  if (c.operand_stack.peek().is_temporary()) c.codegen->release_temporary();
  c.operand_stack.pop_n(1);
}

void Internal::vreport(CompilerState& c, const Element* on, DiagnosticSeverity severity,
                       std::string_view code, fmt::string_view format, fmt::format_args arguments) {
  // Sticky: a warning after an error never turns a failed call into a success.
  if (severity == DiagnosticSeverity::error) c.failed = true;
  if (on == nullptr && !c.element_stack.empty()) on = c.element_stack.back();
  if (c.sink.function == nullptr) return;
  bool pushed = on != nullptr && (c.element_stack.empty() || c.element_stack.back() != on);
  if (pushed) c.element_stack.push_back(on);
  DiagnosticArgs args;
  if (on != nullptr) args.segment = NodeSegmentSource{on};
  args.code = DiagnosticCode{code};
  args.severity = severity;
  c.sink.function(c.sink.user_data, c.element_stack, args, format, arguments);
  if (pushed) c.element_stack.pop_back();
}

std::optional<Value> Internal::take_value(CompilerState& c, std::optional<CompilerValue> result) {
  if (!result) return std::nullopt;
  if (!result->is_value()) {
    error(c, nullptr, messages::codes::internal, messages::internal_error_with, BadVariantAccess{}.what());
    return std::nullopt;
  }
  return std::move(result->as_value());
}

std::optional<CompilerValue> Internal::compile_expression(CompilerState& c, Codegen& codegen,
                                                          const Element& entry, const CompileOptions& options,
                                                          DiagnosticSink sink, bool evaluating,
                                                          std::optional<Value> initial_self,
                                                          std::uint8_t entry_mode) {
  c.codegen = &codegen;
  c.evaluating = evaluating;
  c.sink = sink;
  c.experimental_quantities = options.experimental_quantities;
  c.allow_user_functions = options.allow_user_functions;
  c.failed = false;
  c.operand_stack.clear();
  c.self_stack.clear();
  c.parked_selfs.clear();
  c.element_stack.clear();
  c.command_stack.clear();
  c.entry_mode = entry_mode;

  const Element* scope = options.scope;
  const Expression* expression = nullptr;
  const Feature* accessed = nullptr;
  const Element* reported_entry = &entry;
  try {
    c.stdlib = options.stdlib != nullptr ? options.stdlib : &default_stdlib();
    if (const auto* e = entry.try_cast<Expression>()) {
      expression = e;
      if (scope == nullptr) scope = &default_scope(*e);
    } else if (const auto* feature = entry.try_cast<Feature>()) {
      if (scope != nullptr) {
        accessed = feature;
      } else if (const Expression* value = value_expression(*feature)) {
        expression = value;
        scope = &default_scope(*value);
        reported_entry = value;
      } else {
        // Nothing to evaluate: the feature is its own value.
        if (evaluating) return CompilerValue{Value{ElementRef{*feature}}};
        codegen.begin_feature(ElementRef{entry});
        Address constant = codegen.make_constant(Value{ElementRef{*feature}});
        codegen.write_end(constant);
        return CompilerValue{constant};
      }
    } else {
      c.element_stack.push_back(&entry);
      error(c, &entry, messages::codes::unsupported_type, messages::unsupported_entry_point,
            type_name(entry.type_id()));
      return std::nullopt;
    }

    if (!evaluating) codegen.begin_feature(ElementRef{entry});
    const Type* entry_type = entry.try_cast<Type>();
    CompilerValue self =
        evaluating ? CompilerValue{initial_self ? std::move(*initial_self) : Value{ElementRef{*scope}}}
                   : CompilerValue{Address::make({StaticKind::element, MultiplicityClass::one, entry_type},
                                                 self_location)};
    bool self_is_value = self.is_value();
    c.element_stack.push_back(options.report_anchor != nullptr ? options.report_anchor : scope);

    std::optional<CompilerValue> result;
    try {
      if (expression != nullptr)
        Internal::schedule_expression(c, *expression);
      else
        Internal::schedule(c, command::AccessFeature{vm::AccessFeature{accessed, 0, false, false}});
      c.self_stack.push(std::move(self));
      for (std::uint64_t steps = 0;;) {
        if (c.command_stack.empty()) {
          NORVEX_POSTCONDITION(c.operand_stack.size() == 1);
          result.emplace(std::move(c.operand_stack.peek()));
          break;
        }
        CompileCommand command = std::move(c.command_stack.peek());
        c.command_stack.pop_n(1);
        compile_loop(c, std::move(command));
        if (++steps >= c.max_steps)
          error(c, reported_entry, messages::codes::expression_error, messages::too_many_steps,
                self_is_value ? "Evaluating" : "Compiling");
        if (c.failed) break;
      }
    } catch (const std::exception& e) {
      error(c, nullptr, messages::codes::internal, messages::internal_error_with, e.what());
    } catch (...) {
      error(c, nullptr, messages::codes::internal, messages::internal_unknown_error);
    }
    if (c.failed) {
      if (!evaluating) codegen.reset_to_mark();
      return std::nullopt;
    }
    if (!evaluating) codegen.write_end(result->materialize(codegen));
    return result;
  } catch (...) {
    // What fails outside the loop (the generator, the library cache) leaves no code behind either.
    if (!evaluating) codegen.reset_to_mark();
    throw;
  }
}

}  // namespace detail

Compiler::~Compiler() = default;

std::unique_ptr<Compiler> Compiler::create() { return std::make_unique<CompilerState>(); }

std::unique_ptr<Compiler> Compiler::create_with_max_steps(std::uint64_t max_steps) {
  auto compiler = create();
  compiler->set_max_steps(max_steps);
  return compiler;
}

std::uint64_t Compiler::max_steps() const noexcept {
  return static_cast<const CompilerState&>(*this).max_steps;
}

void Compiler::set_max_steps(std::uint64_t max_steps) noexcept {
  Internal::state(*this).max_steps = max_steps;
}

bool Compiler::compile(Codegen& codegen, const Element& entry, const CompileOptions& options,
                       DiagnosticSink sink) {
  return Internal::compile_expression(Internal::state(*this), codegen, entry, options, sink, false,
                                      std::nullopt, detail::ordinary_entry)
      .has_value();
}

CompilationReport Compiler::compile_report(Codegen& codegen, const Element& entry,
                                           const CompileOptions& options,
                                           std::pmr::memory_resource* resource) {
  CompilationReport report{false, std::pmr::vector<Diagnostic>(resource)};
  report.fatal = !compile(codegen, entry, options, report_sink(report));
  return report;
}

std::optional<Value> Compiler::evaluate(const Element& entry, const CompileOptions& options,
                                        DiagnosticSink sink) {
  CompilerState& c = Internal::state(*this);
  NullCodegen codegen;
  return Internal::take_value(c, Internal::compile_expression(c, codegen, entry, options, sink, true,
                                                              std::nullopt, detail::ordinary_entry));
}

std::optional<Value> Compiler::evaluate_with_options(const Element& entry, const EvaluateOptions& options,
                                                     DiagnosticSink sink) {
  return evaluate(entry, {options.scope, options.stdlib, nullptr, options.experimental_quantities, true},
                  sink);
}

EvaluationResult Compiler::evaluate_to_report(const Expression& expression, const CompileOptions& options) {
  EvaluationResult result;
  result.value = evaluate(expression, options, report_sink(result.report));
  result.report.fatal = !result.value;
  return result;
}

EvaluationResult Compiler::evaluate_feature_to_report(const Feature& feature,
                                                      const EvaluateOptions& options) {
  EvaluationResult result;
  result.value = evaluate_with_options(feature, options, report_sink(result.report));
  result.report.fatal = !result.value;
  return result;
}

EvaluationResult Compiler::evaluate_filter_to_report(const Element& target, const Expression& filter,
                                                     const stdlib::Cached* stdlib) {
  CompilerState& c = Internal::state(*this);
  c.metadata_buffer.clear();
  collect_metadata_to(c.metadata_buffer, target, stdlib != nullptr ? *stdlib : default_stdlib());
  // The buffer's storage goes into the self value and comes back below, for the next filter.
  Value self = Value::from_vector(std::move(c.metadata_buffer));
  EvaluationResult result;
  NullCodegen codegen;
  auto recycle = [&] {
    if (!c.self_stack.empty()) {
      auto& bottom = c.self_stack.items().front();
      if (bottom.is_value() && bottom.as_value().is_array()) bottom.as_value().take_array(c.metadata_buffer);
    }
  };
  try {
    result.value =
        Internal::take_value(c, Internal::compile_expression(
                                    c, codegen, filter, {nullptr, stdlib, &filter, false, true},
                                    report_sink(result.report), true, std::move(self), detail::filter_entry));
  } catch (...) {
    recycle();
    throw;
  }
  recycle();
  result.report.fatal = !result.value;
  return result;
}

}  // namespace norvex::sysml::vm

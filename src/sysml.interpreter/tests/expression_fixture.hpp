#pragma once
// The outcome of an evaluation as one line, for tables of expressions: the value's description (see
// interpreter_fixture.hpp) or "no value", then each diagnostic as "| severity code: message".

#include <fmt/format.h>

#include <optional>
#include <span>
#include <string>

#include "sysml.interpreter/compiler.hpp"
#include "sysml.interpreter/tests/expression_reader.hpp"
#include "sysml.interpreter/tests/interpreter_fixture.hpp"

namespace norvex::sysml::vm::testing {

inline std::string outcome(const std::optional<Value>& value, std::span<const Diagnostic> diagnostics) {
  std::string text = value ? describe(*value) : "no value";
  for (const Diagnostic& d : diagnostics) {
    text += fmt::format(" | {} {}: {}", d.severity == DiagnosticSeverity::error ? "error" : "warning",
                        d.code ? code_text(*d.code) : "", d.message);
  }
  return text;
}

inline std::string outcome(const EvaluationResult& result) {
  EXPECT_EQ(result.report.fatal, !result.value.has_value());
  return outcome(result.value, result.report.diagnostics);
}

}  // namespace norvex::sysml::vm::testing

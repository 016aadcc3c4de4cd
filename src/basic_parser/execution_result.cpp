#include "basic_parser/execution_result.hpp"

#include <fmt/os.h>

#include <cstdio>
#include <string_view>

#include "basic_parser/diagnostics_report.hpp"

namespace norvex {

bool DiagnosticResults::passed(bool warnings_as_errors) const noexcept {
  const auto worst = static_cast<std::uint8_t>(warnings_as_errors ? 2 : 1);
  for (const auto* list : {&parser, &sema, &validation})
    for (const Diagnostic& diagnostic : *list)
      if (static_cast<std::uint8_t>(diagnostic.severity) <= worst) return false;
  return true;
}

bool ExecutionResult::report(const ExecutionReportOptions& options) const {
  const auto threshold = static_cast<std::uint8_t>(options.fail_level + 1);
  bool failed = false;
  for (const DiagnosticResults& results : diagnostics)
    for (const auto* list : {&results.parser, &results.sema, &results.validation})
      for (const Diagnostic& diagnostic : *list)
        failed |= static_cast<std::uint8_t>(diagnostic.severity) <= threshold;
  if (exception) std::rethrow_exception(exception);
  if (options.quiet || !options.print) return failed;

  fmt::memory_buffer text;
  if (options.json) {
    write_diagnostics_json(text, *this, options.detailed);
  } else {
    write_diagnostics_table(text, *this, options.detailed);
  }
  const std::string_view written(text.data(), text.size());
  if (options.output) {
    auto file = fmt::output_file(*options.output, fmt::buffer_size = 32768);
    file.print("{}", written);
    file.close();
  } else {
    fmt::print(stdout, "{}", written);
  }
  return failed;
}

}  // namespace norvex

#pragma once

// Writing the crash report: one section per crashed thread (its description and stack trace),
// shown on standard error and the crash logger before the process ends with exit code 1.

#include "crash_reports/detail/crash_context.hpp"
#include "crash_reports/detail/handler_state.hpp"

namespace norvex::crash_reports::detail {

// How the crash message is written.
struct MessageOptions {
  // Stack traces with terminal colours.
  bool colour = false;
};

// Appends "\n---\n\nThread {id}: ", the context's description, a blank line and its trace.
// Returns the trace, which the context hands over.
Trace write_context_section(ReportBuffer& out, CrashContext& context, bool colour);

// Appends a stack trace, one line per frame from the innermost outwards, with the function and
// the source position where they are known.
void format_trace(ReportBuffer& out, const Trace& trace, bool colour);

}  // namespace norvex::crash_reports::detail

namespace norvex::crash_reports {

// Writes the report of every context that `source` yields and ends the process with exit
// code 1, however writing it ends.
[[noreturn]] void report_crash(detail::ContextSource source, detail::MessageOptions options) noexcept;

}  // namespace norvex::crash_reports

#include "crash_reports/detail/report.hpp"

#include <fmt/color.h>
#include <fmt/format.h>

#include <exception>
#include <string>

#include "core/contract.hpp"
#include "core/crash_hook.hpp"

namespace norvex::crash_reports::detail {
namespace {

// Styles one part of a frame line; plain when colour is off.
template <typename T>
auto styled_if(bool colour, const T& value, fmt::text_style style) {
  return fmt::styled(value, colour ? style : fmt::text_style());
}

}  // namespace

void format_trace(ReportBuffer& out, const Trace& trace, bool colour) {
  auto it = fmt::appender(out);
  fmt::format_to(it, "Stack trace (most recent call first):\n");
  if (trace.empty()) {
    fmt::format_to(it, "<empty trace>\n");
    return;
  }
  const auto address_style = fmt::fg(fmt::terminal_color::blue);
  for (std::size_t index = 0; index < trace.size(); ++index) {
    const auto address = reinterpret_cast<std::uintptr_t>(trace[index].address());
    // A frame's address is where the call returns to, which for a call that never returns is
    // already past the end of the calling function: its name and line are those of the byte
    // before.
    const boost::stacktrace::frame frame(
        reinterpret_cast<boost::stacktrace::frame::native_frame_ptr_t>(address - 1));
    fmt::format_to(it, "#{:<2} {}", index,
                   styled_if(colour, fmt::format("0x{:016x}", address), address_style));
    if (const std::string name = frame.name(); !name.empty()) {
      fmt::format_to(it, " in {}", styled_if(colour, name, fmt::fg(fmt::terminal_color::yellow)));
    }
    if (const std::string file = frame.source_file(); !file.empty()) {
      fmt::format_to(it, "\n    at {}:{}", styled_if(colour, file, fmt::fg(fmt::terminal_color::green)),
                     styled_if(colour, frame.source_line(), address_style));
    }
    out.push_back('\n');
  }
}

Trace write_context_section(ReportBuffer& out, CrashContext& context, bool colour) {
  fmt::format_to(fmt::appender(out), "\n---\n\nThread {}: ", context.thread_id());
  context.describe(out);
  out.push_back('\n');
  out.push_back('\n');
  Trace trace = context.trace();
  format_trace(out, trace, colour);
  return trace;
}

}  // namespace norvex::crash_reports::detail

namespace norvex::crash_reports {

void report_crash(detail::ContextSource source, detail::MessageOptions options) noexcept {
  const auto logger = crash_reports::logger();
  try {
    fmt::basic_memory_buffer<char, 500> message;
    while (detail::CrashContext* context = source()) {
      detail::write_context_section(message, *context, options.colour);
    }
    norvex::detail::report_fatal_message(std::string_view(message.data(), message.size()));
  } catch (...) {
    // Whatever went wrong, the process still ends with exit code 1.
  }
  detail::exit_after_report(logger);
}

}  // namespace norvex::crash_reports

#pragma once

#include <fmt/core.h>

#include <cstdint>
#include <memory>

namespace spdlog {
class logger;
}

// The seam between the contract checks and the crash reporter, which lives in a higher layer
// and installs itself here. Until it does, reports hold the thread's description only.
namespace norvex::crash_reports {

// The crash reporter's logger; empty until `set_logger` stores one.
std::shared_ptr<spdlog::logger> logger();
void set_logger(std::shared_ptr<spdlog::logger> logger);

}  // namespace norvex::crash_reports

namespace norvex::detail {

using ReportBuffer = fmt::detail::buffer<char>;

// Report flags: bit 16 asks for the system information, byte 3 for colour.
inline constexpr std::uint32_t report_system_information = 0x10000;
inline constexpr std::uint32_t report_colour = 0x1000000;

// Appends the description of the current thread (what went wrong and where) to a report.
struct ThreadDescriptionWriter {
  void (*write)(const void* context, ReportBuffer& out);
  const void* context;

  void operator()(ReportBuffer& out) const { write(context, out); }
};

// Writes a complete crash report for the current thread into `out` and returns its crash
// signature.
using ViolationReportWriter = std::uint64_t (*)(ReportBuffer& out, ThreadDescriptionWriter describe,
                                                std::uint32_t flags);

std::uint64_t write_violation_report(ReportBuffer& out, ThreadDescriptionWriter describe,
                                     std::uint32_t flags);

// Installs the crash reporter's writer and returns the previous one; null restores the
// built-in writer, which writes the description alone.
ViolationReportWriter set_violation_report_writer(ViolationReportWriter writer) noexcept;

// Gives the calling thread an alternate signal stack, kept until the thread ends, so that the
// crash handlers still run when the thread's own stack has overflowed. Every thread that the
// library starts calls it first. Does nothing when the thread has one already; false when none
// could be set up.
bool ensure_alternate_signal_stack() noexcept;

}  // namespace norvex::detail

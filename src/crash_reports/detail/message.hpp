#pragma once

// The crash message, the human-readable part of every crash report: a request to report the
// crash with the platform and version, the caller's context line, the machine's description, and
// one section per crashed thread with its description and stack trace. Writing it also yields the
// crash signature, which names the report file so that the same crash is stored and sent once.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "crash_reports/detail/crash_context.hpp"
#include "crash_reports/detail/handler_state.hpp"

namespace norvex::crash_reports::detail {

// What the crash message includes. As one 32-bit word (the form the contract checks pass), one
// byte per flag, the first flag in the lowest byte.
struct MessageOptions {
  // The display adapters in the system information.
  bool include_gpus = false;
  // One line per logical processor in the processor block.
  bool include_cpu_threads = false;
  // The system information at all.
  bool include_system_info = false;
  // Stack traces with terminal colours.
  bool colour = false;

  static MessageOptions from_word(std::uint32_t word) noexcept;
  std::uint32_t word() const noexcept;
};

// The platform as the message and the upload file names write it.
std::string_view os_name() noexcept;
std::string_view arch_name() noexcept;

// Appends the crash message for every context that `source` yields and returns the crash
// signature: that of the first context with a stack trace, or a random number when none has one,
// so that unrelated crashes without frames do not share a name. A part that fails (a collector, a
// context) is replaced by "<title> unavailable: <reason>" and the message goes on.
std::uint64_t write_crash_message(ReportBuffer& out, ContextSource source, MessageOptions options);

// The same with a context of their own first: a fixed text, the terminate handler's texts, or a
// signal.
std::uint64_t write_text_crash_message(ReportBuffer& out, std::string_view text, MessageOptions options);
std::uint64_t write_terminate_crash_message(ReportBuffer& out, MessageOptions options);
std::uint64_t write_signal_crash_message(ReportBuffer& out, int signal, MessageOptions options);

// The signature of a trace given as module-relative frame addresses, innermost first: Boost's
// hash_combine (as of Boost 1.81, for 64-bit values) over the addresses, from the seed 42.
std::uint64_t crash_signature(std::span<const std::uintptr_t> object_addresses) noexcept;

// A line of exactly 80 characters for a title of at most 78: hyphens, a blank, the title, a
// blank and hyphens, the odd one on the right. No line feed.
void write_section_title(std::string_view title, ReportBuffer& out);

// The processor, operating-system, display-adapter (on request) and memory blocks, read below
// `root`.
void write_system_info(const MessageOptions& options, ReportBuffer& out,
                       const std::filesystem::path& root = "/");

// The writer that the contract checks call: the crash message with the failed check as the
// calling thread's own context, first.
std::uint64_t write_violation_message(ReportBuffer& out, norvex::detail::ThreadDescriptionWriter describe,
                                      std::uint32_t flags);

}  // namespace norvex::crash_reports::detail

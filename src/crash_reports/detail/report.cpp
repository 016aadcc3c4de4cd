#include "crash_reports/detail/report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <optional>
#include <string>

#include "core/contract.hpp"
#include "core/crash_hook.hpp"
#include "core/version.hpp"
#include "crash_reports/crash_handlers.hpp"
#include "crash_reports/report.hpp"

namespace norvex::crash_reports::detail {

void load_server_url_from_environment() {
  if (const char* url = std::getenv("NORVEX_CRASH_REPORT_URL"); url != nullptr && *url != '\0') {
    set_server_url(url);
  }
}

}  // namespace norvex::crash_reports::detail

namespace norvex::crash_reports {
namespace {

using namespace std::chrono_literals;

// Each wait of the upload is bounded so that a silent service fails the upload with its reason
// while the report deadline still leaves time to say so; the failing thread ends the process at
// the deadline in any case.
std::chrono::milliseconds upload_wait_bound(std::chrono::steady_clock::time_point report_start) {
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - report_start);
  const auto budget = report_deadline() * 3 / 4 - spent;
  return std::clamp<std::chrono::milliseconds>(budget, 1ms, 60000ms);
}

}  // namespace

void report_crash(detail::ContextSource source, detail::MessageOptions options) noexcept {
  const auto start = std::chrono::steady_clock::now();
  const auto logger = crash_reports::logger();
  try {
    fmt::basic_memory_buffer<char, 500> message;
    const std::uint64_t signature = detail::write_crash_message(message, source, options);
    norvex::detail::report_fatal_message(std::string_view(message.data(), message.size()));

    // Read once: a switch turned off while the message was written still counts.
    const std::optional<std::string> address = upload_enabled() ? server_url() : std::nullopt;
    ReportOptions report;
    report.message = std::string_view(message.data(), message.size());
    if (address) {
      report.server_url = *address;
    }
    report.request_timeout = upload_wait_bound(start);
    report.version = norvex::version();
    report.crash_time = std::time(nullptr);
    report.signature = signature;
    report.logger = logger;
    try {
      const ReportOutcome outcome = store_and_upload_report(report);
      // The same crash stored before is no failure: it was reported then.
      if (outcome.stored && outcome.stored != std::errc::file_exists) {
        norvex::detail::report_fatal_message(
            fmt::format("Crash report could not be stored: {}", outcome.stored.message()));
      }
      if (outcome.sent) {
        norvex::detail::report_fatal_message(
            fmt::format("Crash report upload failed: {}", outcome.sent.message()));
      }
    } catch (const std::exception& error) {
      norvex::detail::report_fatal_message(fmt::format("Crash report upload threw: {}", error.what()));
    }
  } catch (...) {
    // Whatever went wrong, the process still ends with exit code 1.
  }
  detail::exit_after_report(logger);
}

void report_crash_with_text(std::string_view text, detail::MessageOptions options) noexcept {
  const detail::ContextTexts texts{text, text};
  detail::MaybeExceptionContext context(&texts);
  detail::OwnContextFirst own{&context};
  report_crash(detail::own_context_first(own), options);
}

}  // namespace norvex::crash_reports

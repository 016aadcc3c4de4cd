#include "core/contract.hpp"

#include <fmt/color.h>
#include <fmt/format.h>
#include <spdlog/logger.h>
#include <unistd.h>

#include <atomic>
#include <boost/core/demangle.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/build_info.hpp"
#include "core/crash_hook.hpp"
#include "core/fatal_exit.hpp"

namespace norvex::detail {
namespace {

constinit std::atomic<ContractHandler> installed_handler{&default_contract_handler};
constinit std::atomic<FatalExit> fatal_exit_mode{FatalExit::exit_status};

struct ViolationDescription {
  std::string_view file;
  std::source_location location;
  std::string_view condition;
  fmt::string_view message;
  fmt::format_args args;
  bool colour;
};

void write_description(const void* context, ReportBuffer& out) {
  const auto& d = *static_cast<const ViolationDescription*>(context);
  auto it = fmt::appender(out);
  if (d.colour) {
    fmt::format_to(it, "{}:{}:{}: {}:\n  {}", d.file, d.location.line(), d.location.column(),
                   d.location.function_name(), fmt::styled(d.condition, fmt::fg(fmt::rgb(0xFF0000))));
  } else {
    fmt::format_to(it, "{}:{}:{}: {}:\n  {}", d.file, d.location.line(), d.location.column(),
                   d.location.function_name(), d.condition);
  }
  if (d.message.size() != 0) {
    out.push_back(':');
    out.push_back(' ');
    fmt::vformat_to(it, d.message, d.args);
  }
}

}  // namespace

std::string_view strip_source_root(std::string_view file, std::string_view root) noexcept {
  if (root.empty() || !file.starts_with(root)) {
    return file;
  }
  file.remove_prefix(root.size());
  if (file.starts_with('/')) {
    file.remove_prefix(1);
  }
  return file;
}

void vcontract_violation(std::string_view condition, std::source_location location, fmt::string_view message,
                         fmt::format_args args) {
  installed_handler.load()(condition, location, message, args);
  std::terminate();
}

void contract_violation(std::string_view condition, std::source_location location) {
  vcontract_violation(condition, location, fmt::string_view(), fmt::format_args());
}

void contract_violation(std::string_view condition, std::source_location location, fmt::string_view message) {
  vcontract_violation(condition, location, message, fmt::format_args());
}

void raise_invalid_cast(const std::type_info& stored, const std::type_info& requested,
                        std::source_location location) {
  // The names are for the developer reading a fatal report, so the compiler's own spelling will do.
  const std::string stored_name = boost::core::demangle(stored.name());
  const std::string requested_name = boost::core::demangle(requested.name());
  contract_violation("Precondition failed: holds<T>()", location, "Invalid cast attempted from {} to {}",
                     stored_name, requested_name);
}

ContractHandler get_contract_handler() noexcept { return installed_handler.load(); }

ContractHandler set_contract_handler(ContractHandler handler) noexcept {
  return installed_handler.exchange(handler != nullptr ? handler : &default_contract_handler);
}

void default_contract_handler(std::string_view condition, std::source_location location,
                              fmt::string_view message, fmt::format_args args) {
  // Escape sequences must never reach a log file.
  const bool colour = isatty(fileno(stderr)) != 0 && crash_reports::logger() == nullptr;
  const ViolationDescription description{strip_source_root(location.file_name(), NORVEX_SOURCE_ROOT),
                                         location,
                                         condition,
                                         message,
                                         args,
                                         colour};
  fmt::basic_memory_buffer<char, 500> report;
  write_violation_report(report, ThreadDescriptionWriter{&write_description, &description},
                         report_system_information | (colour ? report_colour : 0u));
  report_fatal_message(std::string_view(report.data(), report.size()));
  fatal_exit();
}

void set_fatal_exit(FatalExit mode) noexcept { fatal_exit_mode.store(mode); }

FatalExit get_fatal_exit() noexcept { return fatal_exit_mode.load(); }

void fatal_exit() noexcept {
  if (fatal_exit_mode.load() == FatalExit::abort) {
    std::abort();
  }
  std::_Exit(1);
}

void report_fatal_message(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  const auto logger = crash_reports::logger();
  if (logger == nullptr) {
    return;
  }
  try {
    if (logger->should_log(spdlog::level::critical) || logger->should_backtrace()) {
      logger->log(spdlog::source_loc{}, spdlog::level::critical, text);
    }
  } catch (const std::exception& error) {
    std::fputs("Failed to write crash message to logger: ", stderr);
    std::fputs(error.what(), stderr);
  }
}

}  // namespace norvex::detail

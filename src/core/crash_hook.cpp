#include "core/crash_hook.hpp"

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace norvex::crash_reports {
namespace {

struct LoggerSlot {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> logger;
};

LoggerSlot& logger_slot() {
  static LoggerSlot slot;
  return slot;
}

}  // namespace

std::shared_ptr<spdlog::logger> logger() {
  auto& slot = logger_slot();
  std::lock_guard lock(slot.mutex);
  return slot.logger;
}

void set_logger(std::shared_ptr<spdlog::logger> logger) {
  auto& slot = logger_slot();
  std::shared_ptr<spdlog::logger> previous;
  {
    std::lock_guard lock(slot.mutex);
    previous = std::exchange(slot.logger, std::move(logger));
  }
  // The previous logger is released outside the lock: its destructor may log.
}

}  // namespace norvex::crash_reports

namespace norvex::detail {
namespace {

std::uint64_t write_description_only(ReportBuffer& out, ThreadDescriptionWriter describe, std::uint32_t) {
  describe(out);
  return 0;
}

constinit std::atomic<ViolationReportWriter> installed_writer{&write_description_only};

}  // namespace

std::uint64_t write_violation_report(ReportBuffer& out, ThreadDescriptionWriter describe,
                                     std::uint32_t flags) {
  return installed_writer.load()(out, describe, flags);
}

ViolationReportWriter set_violation_report_writer(ViolationReportWriter writer) noexcept {
  return installed_writer.exchange(writer != nullptr ? writer : &write_description_only);
}

}  // namespace norvex::detail

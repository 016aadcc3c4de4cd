#include "core/crash_hook.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

namespace {

// The mapping behind one thread's alternate signal stack, with a guard page below it so that
// a handler that overflows it faults instead of writing over other memory.
class AlternateSignalStack {
 public:
  bool install() noexcept {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0) {
      return false;
    }
    if ((current.ss_flags & SS_DISABLE) == 0) {
      return true;
    }
    const std::size_t page = page_size();
    // Unwinding the failing stack and formatting nothing still needs some room; the kernel's
    // minimum grows with the register state of newer processors.
    const auto minimum = static_cast<std::size_t>(std::max<long>(sysconf(_SC_SIGSTKSZ), 0));
    const std::size_t usable = (std::max<std::size_t>(minimum, 64 * 1024) + page - 1) / page * page;
    void* mapping =
        mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) {
      return false;
    }
    mprotect(mapping, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = usable;
    if (sigaltstack(&stack, nullptr) != 0) {
      munmap(mapping, usable + page);
      return false;
    }
    mapping_ = mapping;
    mapping_size_ = usable + page;
    return true;
  }

  ~AlternateSignalStack() {
    if (mapping_ == nullptr) {
      return;
    }
    // Another owner may have replaced the stack since; theirs stays.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == static_cast<char*>(mapping_) + page_size()) {
      stack_t disable{};
      disable.ss_flags = SS_DISABLE;
      sigaltstack(&disable, nullptr);
    }
    munmap(mapping_, mapping_size_);
  }

 private:
  static std::size_t page_size() noexcept { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

  void* mapping_ = nullptr;
  std::size_t mapping_size_ = 0;
};

}  // namespace

bool ensure_alternate_signal_stack() noexcept {
  thread_local AlternateSignalStack stack;
  return stack.install();
}

}  // namespace norvex::detail

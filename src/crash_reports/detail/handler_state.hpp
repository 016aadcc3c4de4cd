#pragma once

// The road from a failing thread to the crash report: the process-wide crash state, the
// bounded lock-free queue of published contexts, the "crash-handler" thread that writes the
// report, the hand-off that every crash handler ends in, and the sources from which a report
// takes its contexts.

#include <spdlog/fwd.h>

#include <cstdint>
#include <memory>

#include "crash_reports/detail/crash_context.hpp"

namespace norvex::crash_reports::detail {

// At most this many contexts wait for one report; later ones are dropped silently.
inline constexpr std::size_t context_queue_capacity = 64;

enum class CrashState : std::uint8_t { idle = 0, crashing = 1, exiting = 2 };

CrashState crash_state() noexcept;

// Yields the next context to report, or null when there is none left.
struct ContextSource {
  CrashContext* (*next)(void* data);
  void* data;

  CrashContext* operator()() const { return next(data); }
};

// The published contexts, oldest first: the crash-handler thread's source.
CrashContext* next_queued_context(void* data);
ContextSource queued_contexts() noexcept;

// A report written on the failing thread itself: its own context first, then the published
// ones.
struct OwnContextFirst {
  CrashContext* own;
  int calls = 0;
};
CrashContext* next_context_own_first(void* data);
inline ContextSource own_context_first(OwnContextFirst& data) noexcept {
  return {&next_context_own_first, &data};
}

// Queues a context for the report without waking the crash-handler thread; false when the
// queue is full. Allocates nothing and takes no lock.
bool publish_crash_context(CrashContext& context) noexcept;

// The end of every crash handler: publishes the context, marks the process as crashing, wakes
// the crash-handler thread and waits for it to end the process. Should the report not end it
// within the report deadline (a handler stuck on a lock that this thread holds), ends it
// itself with exit code 1. Async-signal-safe: it allocates nothing and takes no lock.
[[noreturn]] void hand_off_crash(CrashContext& context) noexcept;

// Creates the crash state and starts the crash-handler thread, priming the signal-safe stack
// capture on the way. A failure ends the process with exit code 1 after printing
// "Crash-handler warmup failed: " and the reason.
void warm_up_crash_handler();

// The last step of every report: flushes standard error and the logger, then ends the process through
// `norvex::detail::fatal_exit` (exit code 1, or abort() in fuzz targets).
[[noreturn]] void exit_after_report(const std::shared_ptr<spdlog::logger>& logger) noexcept;

// The thread-local re-entrancy guard that every crash handler passes first: a second fatal
// event on a thread that is already handling one writes a fixed line to descriptor 2 and ends
// the process at once, without allocating or formatting.
void enter_crash_handler() noexcept;

}  // namespace norvex::crash_reports::detail

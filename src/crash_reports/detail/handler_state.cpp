#include "crash_reports/detail/handler_state.hpp"

#include <fmt/format.h>
#include <pthread.h>
#include <semaphore.h>
#include <spdlog/logger.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <boost/lockfree/queue.hpp>
#include <boost/stacktrace/safe_dump_to.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/crash_hook.hpp"
#include "core/fatal_exit.hpp"
#include "core/process.hpp"
#include "crash_reports/crash_handlers.hpp"
#include "crash_reports/detail/report.hpp"
#include "crash_reports/detail/trace_format.hpp"

namespace norvex::crash_reports::detail {
namespace {

enum class HandlerThreadStatus : std::uint8_t { none = 0, starting = 1, running = 2, failed = 3 };

using ContextQueue = boost::lockfree::queue<CrashContext*, boost::lockfree::capacity<context_queue_capacity>>;

struct CrashHandlerState {
  CrashHandlerState() {
    // The hand-off posts this semaphore from signal handlers: sem_post is async-signal-safe,
    // unlike an event built on a mutex.
    if (sem_init(&event, 0, 0) != 0) {
      throw std::system_error(errno, std::system_category(), "sem_init");
    }
  }

  std::thread thread;
  std::atomic<HandlerThreadStatus> thread_status{HandlerThreadStatus::none};
  std::atomic<CrashState> state{CrashState::idle};
  sem_t event;
  // Its nodes live inside the queue, so publishing allocates nothing.
  ContextQueue queue;
};

void tear_down_crash_handler();
void restart_after_fork();

// Built on first use and never destroyed: a thread may still fail while static objects are
// torn down at exit, and its hand-off must find the queue and the semaphore.
CrashHandlerState& crash_handler_state() {
  static CrashHandlerState* const state = [] {
    alignas(CrashHandlerState) static unsigned char storage[sizeof(CrashHandlerState)];
    auto* created = new (storage) CrashHandlerState;
    std::atexit(&tear_down_crash_handler);
    pthread_atfork(nullptr, nullptr, &restart_after_fork);
    return created;
  }();
  return *state;
}

static_assert(std::atomic<CrashState>::is_always_lock_free);
static_assert(std::atomic<HandlerThreadStatus>::is_always_lock_free);

constexpr std::string_view reentered_message =
    "Norvex has crashed while generating a crash trace... Aborting immediately.";
static_assert(reentered_message.size() == 74);

// The threads that have entered a crash handler. A thread_local flag would be simpler, but in a
// module loaded at run time a thread's first access to its thread_local storage may allocate,
// which a signal handler must not do. Threads never leave this table: a thread that entered a
// handler never returns from it, so its identifier is not reused while the process lives.
constexpr std::size_t max_handling_threads = 256;
constinit std::atomic<pid_t> handling_threads[max_handling_threads] = {};

static_assert(std::atomic<pid_t>::is_always_lock_free);

void wait_until_deadline() noexcept {
  const std::int64_t milliseconds = report_deadline().count();
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void crash_handler_main(CrashHandlerState* state) {
  set_thread_name("crash-handler");
  norvex::detail::ensure_alternate_signal_stack();
  state->thread_status.store(HandlerThreadStatus::running);
  state->thread_status.notify_all();
  while (sem_wait(&state->event) != 0 && errno == EINTR) {
  }
  if (state->state.load() != CrashState::crashing) {
    return;  // Woken by the teardown at exit.
  }
  // A fault while writing the report must not wait for a report of itself.
  enter_crash_handler();
  const auto logger = crash_reports::logger();
  const bool colour = logger == nullptr && norvex::detail::stderr_is_terminal();
  report_crash(queued_contexts(), MessageOptions{.include_system_info = true, .colour = colour});
}

void start_crash_handler_thread(CrashHandlerState& state) {
  state.thread_status.store(HandlerThreadStatus::starting);
  struct WakeWaiters {
    CrashHandlerState& state;
    ~WakeWaiters() {
      if (std::uncaught_exceptions() > 0) {
        auto expected = HandlerThreadStatus::starting;
        state.thread_status.compare_exchange_strong(expected, HandlerThreadStatus::failed);
      }
      state.thread_status.notify_all();
    }
  } wake{state};
  if (state.thread.joinable()) {
    std::terminate();
  }
  state.thread = std::thread(&crash_handler_main, &state);
}

void tear_down_crash_handler() {
  auto& state = crash_handler_state();
  auto expected = CrashState::idle;
  // During a report the thread does not come back: it ends the process, so joining it waits
  // for that.
  state.state.compare_exchange_strong(expected, CrashState::exiting);
  sem_post(&state.event);
  state.thread_status.wait(HandlerThreadStatus::starting);
  if (state.thread.joinable()) {
    state.thread.join();
  }
  state.queue.consume_all([](CrashContext*) {});
}

// The child of a fork has no crash-handler thread: the parent's handle names a thread that
// does not exist here, which the teardown at exit would wait for forever.
void restart_after_fork() {
  for (auto& slot : handling_threads) {
    slot.store(0);
  }
  auto& state = crash_handler_state();
  if (state.thread.joinable()) {
    state.thread.detach();
  }
  state.thread_status.store(HandlerThreadStatus::none);
  sem_init(&state.event, 0, 0);
  if (state.state.load() == CrashState::idle) {
    try {
      start_crash_handler_thread(state);
    } catch (const std::exception&) {
      // The child then has no report: a crash in it waits for the report deadline and exits.
    }
  }
}

}  // namespace

CrashState crash_state() noexcept { return crash_handler_state().state.load(); }

CrashContext* next_queued_context(void* data) {
  CrashContext* context = nullptr;
  return static_cast<CrashHandlerState*>(data)->queue.pop(context) ? context : nullptr;
}

ContextSource queued_contexts() noexcept { return {&next_queued_context, &crash_handler_state()}; }

CrashContext* next_context_own_first(void* data) {
  auto& own_first = *static_cast<OwnContextFirst*>(data);
  if (own_first.calls++ == 0) {
    return own_first.own;
  }
  return next_queued_context(&crash_handler_state());
}

bool publish_crash_context(CrashContext& context) noexcept {
  return crash_handler_state().queue.push(&context);
}

void hand_off_crash(CrashContext& context) noexcept {
  auto& state = crash_handler_state();
  // A full queue drops the context: the report still shows those published before it.
  state.queue.push(&context);
  const CrashState previous = state.state.exchange(CrashState::crashing);
  if (previous == CrashState::exiting) {
    // The process is exiting and its crash-handler thread is ending or gone: nobody would
    // report, and an exit that went on would report success.
    std::_Exit(1);
  }
  sem_post(&state.event);
  wait_until_deadline();
  std::_Exit(1);
}

void warm_up_crash_handler() {
  try {
    // The first unwind loads and caches what the signal-safe capture needs later.
    boost::stacktrace::frame::native_frame_ptr_t frames[10];
    boost::stacktrace::safe_dump_to(0, frames, sizeof frames);
    start_crash_handler_thread(crash_handler_state());
  } catch (const std::exception& error) {
    std::fputs("Crash-handler warmup failed: ", stderr);
    std::fputs(error.what(), stderr);
    print_stacktrace(stderr, 0);
    std::fflush(stderr);
    std::_Exit(1);
  }
}

void exit_after_report(const std::shared_ptr<spdlog::logger>& logger) noexcept {
  std::fflush(stderr);
  if (logger != nullptr) {
    try {
      logger->flush();
    } catch (...) {
      // The process ends either way.
    }
  }
  norvex::detail::fatal_exit();
}

void enter_crash_handler() noexcept {
  const pid_t self = gettid();
  for (auto& slot : handling_threads) {
    pid_t seen = slot.load();
    if (seen == 0 && slot.compare_exchange_strong(seen, self)) {
      return;
    }
    // Only this thread ever writes its own identifier.
    if (seen == self) {
      [[maybe_unused]] const auto written = write(2, reentered_message.data(), reentered_message.size());
      std::_Exit(1);
    }
  }
  // More threads are failing at once than the table holds; the rest go on unguarded.
}

}  // namespace norvex::crash_reports::detail

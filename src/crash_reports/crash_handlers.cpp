#include "crash_reports/crash_handlers.hpp"

#include <signal.h>

#include <atomic>
#include <cstdint>

#include "core/crash_hook.hpp"
#include "crash_reports/detail/crash_context.hpp"
#include "crash_reports/detail/handler_state.hpp"
#include "crash_reports/detail/message.hpp"
#include "crash_reports/detail/report.hpp"

namespace norvex::crash_reports {
namespace {

constinit std::atomic<bool> upload_switch{false};
constinit std::atomic<std::int64_t> report_deadline_milliseconds{90'000};

static_assert(std::atomic<std::int64_t>::is_always_lock_free, "read inside signal handlers");

constexpr detail::ContextTexts terminate_texts{
    "Terminate called without an active exception",
    "Terminate called after throwing an instance of",
};

[[noreturn]] void on_terminate() {
  detail::enter_crash_handler();
  detail::MaybeExceptionContext context(&terminate_texts);
  detail::hand_off_crash(context);
}

// Runs on the failing thread, on its alternate signal stack where it has one. It allocates
// nothing: the context records raw frame addresses that the report resolves later.
void handle_signal(int signal, siginfo_t* info, void*) {
  detail::enter_crash_handler();
  detail::SignalContext context(signal, info);
  detail::hand_off_crash(context);
}

void install_crash_handlers() {
  std::set_terminate(&on_terminate);
  struct sigaction action {};
  action.sa_sigaction = &handle_signal;
  // SA_NODEFER lets a fault inside the handler reach the re-entrancy guard; with the signal
  // blocked, the kernel would kill the process without a word.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    sigaction(signal, &action, nullptr);
  }
  // Failed contract checks print the same crash message.
  norvex::detail::set_violation_report_writer(&detail::write_violation_message);
  detail::load_server_url_from_environment();
  detail::warm_up_crash_handler();
}

// Installs the handlers while the library loads, before any code of the host runs. The thread
// that loads the library (a Python host's importing thread, usually its main thread) was not
// started by it, and gets its alternate signal stack here.
[[maybe_unused]] const bool installed_at_load =
    (ensure_crash_handlers(), norvex::detail::ensure_alternate_signal_stack(), true);

}  // namespace

bool is_crashing() noexcept { return detail::crash_state() == detail::CrashState::crashing; }

void set_upload_enabled(bool enabled) noexcept { upload_switch.store(enabled, std::memory_order_relaxed); }

bool upload_enabled() noexcept { return upload_switch.load(std::memory_order_relaxed); }

std::chrono::milliseconds report_deadline() noexcept {
  return std::chrono::milliseconds(report_deadline_milliseconds.load(std::memory_order_relaxed));
}

void set_report_deadline(std::chrono::milliseconds deadline) noexcept {
  report_deadline_milliseconds.store(deadline.count(), std::memory_order_relaxed);
}

std::terminate_handler terminate_handler_address() noexcept { return &on_terminate; }

}  // namespace norvex::crash_reports

namespace norvex {

void ensure_crash_handlers() {
  static const bool installed = (crash_reports::install_crash_handlers(), true);
  static_cast<void>(installed);
}

}  // namespace norvex

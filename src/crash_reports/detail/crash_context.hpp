#pragma once

// Crash contexts: what a failing thread leaves on its own stack for the crash report (which
// thread, what happened, the stack to show), and the stack traces they hold. Frames are
// captured as bare addresses on the failing thread and resolved to names only when the report
// is written, on the thread that writes it.

#include <fmt/format.h>
#include <signal.h>
#include <sys/types.h>

#include <boost/stacktrace/frame.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>
#include <variant>
#include <vector>

#include "core/crash_hook.hpp"

namespace norvex::crash_reports::detail {

using norvex::detail::ReportBuffer;

// Frames from the innermost outwards.
using Trace = std::vector<boost::stacktrace::frame>;

// A description written when the report asks for it rather than when the context is built.
using DescribeFunction = norvex::detail::ThreadDescriptionWriter;

// The calling thread's stack, from the caller of this function outwards.
Trace capture_stack();

class CrashContext {
 public:
  CrashContext(const CrashContext&) = delete;
  CrashContext& operator=(const CrashContext&) = delete;

  // Appends what happened; never clears `out`.
  virtual void describe(ReportBuffer& out) = 0;
  // The stack to show; may hand its frames over, so a second call can be empty.
  virtual Trace trace() = 0;

  // The kernel's identifier of the failing thread, as debuggers and /proc show it.
  pid_t thread_id() const noexcept { return thread_id_; }

 protected:
  CrashContext() noexcept;
  // Contexts on the fatal road are never destroyed: their threads never return.
  virtual ~CrashContext() = default;

 private:
  pid_t thread_id_;
};

// Built inside a signal handler: it allocates nothing and records only the signal, the
// fault's code and address, and up to 100 raw frame addresses.
class SignalContext final : public CrashContext {
 public:
  static constexpr std::size_t max_frames = 100;

  SignalContext(int signal, const siginfo_t* info) noexcept;

  // "Signal SIGSEGV (0xb) was raised", followed for a fault that the processor reported by the
  // system's name of the signal, the fault's code and its address.
  void describe(ReportBuffer& out) override;
  // Resolves the recorded addresses anew on each call.
  Trace trace() override;

 private:
  int signal_;
  int code_ = 0;
  std::uintptr_t address_ = 0;
  std::size_t frame_count_ = 0;
  boost::stacktrace::frame::native_frame_ptr_t frames_[max_frames + 1] = {};
};

// The two texts of a context, chosen by whether an exception is active when it is built.
struct ContextTexts {
  std::string_view without_exception;
  std::string_view with_exception;
};

using ContextMessage = std::variant<const ContextTexts*, DescribeFunction>;

// Built outside signal handlers (the terminate handler, a report written on the failing thread):
// a fixed text or a description function, then the active exception's type and message.
class MaybeExceptionContext final : public CrashContext {
 public:
  explicit MaybeExceptionContext(ContextMessage message);
  ~MaybeExceptionContext() override = default;

  // The description function's text first, then the fixed text.
  void describe(ReportBuffer& out) override;
  // Hands the captured stack over; the next call returns an empty trace.
  Trace trace() override;

  std::string_view text() const noexcept { return {text_.data(), text_.size()}; }

 private:
  void describe_active_exception(const std::exception_ptr& exception);

  DescribeFunction describe_fn_{nullptr, nullptr};
  fmt::basic_memory_buffer<char, 500> text_;
  Trace stack_;
};

}  // namespace norvex::crash_reports::detail

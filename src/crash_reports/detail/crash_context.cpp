#include "crash_reports/detail/crash_context.hpp"

#include <fmt/format.h>
#include <string.h>
#include <unistd.h>

#include <boost/core/demangle.hpp>
#include <boost/stacktrace/safe_dump_to.hpp>
#include <boost/stacktrace/stacktrace.hpp>
#include <optional>
#include <string>
#include <typeinfo>

#include "core/process.hpp"
#include "crash_reports/detail/exception_trace.hpp"

namespace norvex::crash_reports::detail {
namespace {

// The name of a fault's code as <signal.h> spells it; empty for codes it does not name.
std::string_view fault_code_name(int signal, int code) {
  if (code == SI_KERNEL) {
    return "SI_KERNEL";
  }
  switch (signal) {
    case SIGSEGV:
      switch (code) {
        case SEGV_MAPERR:
          return "SEGV_MAPERR";
        case SEGV_ACCERR:
          return "SEGV_ACCERR";
        case SEGV_BNDERR:
          return "SEGV_BNDERR";
        case SEGV_PKUERR:
          return "SEGV_PKUERR";
      }
      break;
    case SIGBUS:
      switch (code) {
        case BUS_ADRALN:
          return "BUS_ADRALN";
        case BUS_ADRERR:
          return "BUS_ADRERR";
        case BUS_OBJERR:
          return "BUS_OBJERR";
        case BUS_MCEERR_AR:
          return "BUS_MCEERR_AR";
        case BUS_MCEERR_AO:
          return "BUS_MCEERR_AO";
      }
      break;
    case SIGILL:
      switch (code) {
        case ILL_ILLOPC:
          return "ILL_ILLOPC";
        case ILL_ILLOPN:
          return "ILL_ILLOPN";
        case ILL_ILLADR:
          return "ILL_ILLADR";
        case ILL_ILLTRP:
          return "ILL_ILLTRP";
        case ILL_PRVOPC:
          return "ILL_PRVOPC";
        case ILL_PRVREG:
          return "ILL_PRVREG";
        case ILL_COPROC:
          return "ILL_COPROC";
        case ILL_BADSTK:
          return "ILL_BADSTK";
      }
      break;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV:
          return "FPE_INTDIV";
        case FPE_INTOVF:
          return "FPE_INTOVF";
        case FPE_FLTDIV:
          return "FPE_FLTDIV";
        case FPE_FLTOVF:
          return "FPE_FLTOVF";
        case FPE_FLTUND:
          return "FPE_FLTUND";
        case FPE_FLTRES:
          return "FPE_FLTRES";
        case FPE_FLTINV:
          return "FPE_FLTINV";
        case FPE_FLTSUB:
          return "FPE_FLTSUB";
      }
      break;
  }
  return {};
}

void append(ReportBuffer& out, std::string_view text) { out.append(text.data(), text.data() + text.size()); }

bool is_fault_signal(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
}

}  // namespace

Trace capture_stack() {
  // Skips this function's own frame.
  return boost::stacktrace::stacktrace(1, static_cast<std::size_t>(-1)).as_vector();
}

CrashContext::CrashContext() noexcept : thread_id_(gettid()) {}

SignalContext::SignalContext(int signal, const siginfo_t* info) noexcept : signal_(signal) {
  // A positive code means the processor (through the kernel) reported a fault; codes of zero or
  // below are signals sent by a process, whose address field means nothing.
  if (info != nullptr && info->si_code > 0) {
    code_ = info->si_code;
    address_ = reinterpret_cast<std::uintptr_t>(info->si_addr);
  }
  const std::size_t stored = boost::stacktrace::safe_dump_to(0, frames_, sizeof frames_);
  // The count includes the terminating null entry.
  frame_count_ = stored > 0 ? stored - 1 : 0;
}

void SignalContext::describe(ReportBuffer& out) {
  fmt::format_to(fmt::appender(out), "Signal {} (0x{:x}) was raised",
                 signal_name(signal_).value_or("<unknown>"), signal_);
  if (code_ > 0 && is_fault_signal(signal_)) {
    const std::string_view code_name = fault_code_name(signal_, code_);
    fmt::format_to(fmt::appender(out), ": {} (", strsignal(signal_));
    if (code_name.empty()) {
      fmt::format_to(fmt::appender(out), "code {}", code_);
    } else {
      append(out, code_name);
    }
    fmt::format_to(fmt::appender(out), ") at 0x{:x}", address_);
  }
}

Trace SignalContext::trace() {
  Trace frames;
  frames.reserve(frame_count_);
  for (std::size_t i = 0; i < frame_count_; ++i) {
    frames.emplace_back(frames_[i]);
  }
  return frames;
}

MaybeExceptionContext::MaybeExceptionContext(ContextMessage message) {
  const std::exception_ptr exception = std::current_exception();
  // With an exception active, the stack to show is the one that threw it: a handler that runs in
  // a catch block, or after an exception left a noexcept function, no longer has its frames.
  stack_ = exception ? current_exception_trace() : capture_stack();
  if (const auto* texts = std::get_if<const ContextTexts*>(&message)) {
    append(text_, exception ? (*texts)->with_exception : (*texts)->without_exception);
  } else {
    describe_fn_ = std::get<DescribeFunction>(message);
  }
  if (exception) {
    text_.push_back(' ');
    describe_active_exception(exception);
  }
}

void MaybeExceptionContext::describe_active_exception(const std::exception_ptr& exception) {
  std::string description;
  try {
    try {
      std::rethrow_exception(exception);
    } catch (const std::exception& error) {
      description = fmt::format("{}: {}", boost::core::demangle(typeid(error).name()), error.what());
    }
  } catch (...) {
    // Not a std::exception, or describing it failed.
    description = "<unknown>";
  }
  append(text_, description);
}

void MaybeExceptionContext::describe(ReportBuffer& out) {
  if (describe_fn_.write != nullptr) {
    describe_fn_(out);
  }
  append(out, text());
}

Trace MaybeExceptionContext::trace() { return std::exchange(stack_, {}); }

}  // namespace norvex::crash_reports::detail

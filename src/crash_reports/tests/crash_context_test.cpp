#include "crash_reports/detail/crash_context.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "crash_reports/detail/handler_state.hpp"
#include "crash_reports/detail/trace_format.hpp"

namespace {

using namespace norvex::crash_reports::detail;
using testing::HasSubstr;
using testing::StartsWith;

std::string description_of(CrashContext& context) {
  fmt::memory_buffer out;
  context.describe(out);
  return fmt::to_string(out);
}

std::string formatted(const Trace& trace, bool colour) {
  fmt::memory_buffer out;
  crash_trace_formatter().print(out, trace, colour);
  return fmt::to_string(out);
}

siginfo_t fault(int code, std::uintptr_t address) {
  siginfo_t info{};
  info.si_code = code;
  info.si_addr = reinterpret_cast<void*>(address);
  return info;
}

TEST(SignalContext, DescribesTheSignalAndAFaultsCodeAndAddress) {
  struct Case {
    int signal;
    std::optional<siginfo_t> info;
    std::string expected;
  };
  const Case cases[] = {
      {SIGABRT, std::nullopt, "Signal SIGABRT (0x6) was raised"},
      {15, std::nullopt, "Signal <unknown> (0xf) was raised"},
      {SIGSEGV, fault(SEGV_MAPERR, 0),
       "Signal SIGSEGV (0xb) was raised: Segmentation fault (SEGV_MAPERR) at 0x0"},
      {SIGSEGV, fault(SEGV_ACCERR, 0x7f00ab),
       "Signal SIGSEGV (0xb) was raised: Segmentation fault (SEGV_ACCERR) at 0x7f00ab"},
      {SIGSEGV, fault(SI_KERNEL, 0),
       "Signal SIGSEGV (0xb) was raised: Segmentation fault (SI_KERNEL) at 0x0"},
      {SIGFPE, fault(FPE_INTDIV, 0x401000),
       "Signal SIGFPE (0x8) was raised: Floating point exception (FPE_INTDIV) at 0x401000"},
      {SIGBUS, fault(BUS_ADRERR, 0x10), "Signal SIGBUS (0x7) was raised: Bus error (BUS_ADRERR) at 0x10"},
      {SIGILL, fault(ILL_ILLOPN, 0x20),
       "Signal SIGILL (0x4) was raised: Illegal instruction (ILL_ILLOPN) at 0x20"},
      {SIGILL, fault(99, 0x20), "Signal SIGILL (0x4) was raised: Illegal instruction (code 99) at 0x20"},
      // Sent by a process (raise, kill): the address means nothing.
      {SIGSEGV, fault(SI_TKILL, 0x1234), "Signal SIGSEGV (0xb) was raised"},
      {SIGABRT, fault(SI_USER, 0x1234), "Signal SIGABRT (0x6) was raised"},
      // A code of a signal that is no fault signal is not read.
      {SIGABRT, fault(1, 0x1234), "Signal SIGABRT (0x6) was raised"},
  };
  for (const auto& c : cases) {
    SignalContext context(c.signal, c.info ? &*c.info : nullptr);
    EXPECT_EQ(description_of(context), c.expected);
    EXPECT_EQ(context.thread_id(), gettid());
  }
}

[[gnu::noinline]] Trace signal_trace_from_named_frame() {
  SignalContext context(SIGSEGV, nullptr);
  auto first = context.trace();
  EXPECT_EQ(first, context.trace()) << "each call resolves the same recorded addresses";
  return first;
}

TEST(SignalContext, RecordsRawFramesThatResolveLater) {
  const Trace trace = signal_trace_from_named_frame();
  ASSERT_FALSE(trace.empty());
  EXPECT_LE(trace.size(), SignalContext::max_frames);
  EXPECT_THAT(formatted(trace, false), HasSubstr("signal_trace_from_named_frame"));
}

[[gnu::noinline]] MaybeExceptionContext* build_context(ContextMessage message) {
  return new MaybeExceptionContext(message);
}

TEST(MaybeExceptionContext, TextDependsOnTheActiveException) {
  const ContextTexts texts{"no exception", "after throwing"};
  struct Case {
    const char* name;
    std::function<MaybeExceptionContext*()> build;
    std::string expected;
  };
  const Case cases[] = {
      {"none", [&] { return build_context(&texts); }, "no exception"},
      {"runtime_error",
       [&]() -> MaybeExceptionContext* {
         try {
           throw std::runtime_error("boom");
         } catch (...) {
           return build_context(&texts);
         }
       },
       "after throwing std::runtime_error: boom"},
      {"derived",
       [&]() -> MaybeExceptionContext* {
         try {
           throw std::out_of_range("index 7");
         } catch (const std::exception&) {
           return build_context(&texts);
         }
       },
       "after throwing std::out_of_range: index 7"},
      {"int",
       [&]() -> MaybeExceptionContext* {
         try {
           throw 42;
         } catch (...) {
           return build_context(&texts);
         }
       },
       "after throwing <unknown>"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<MaybeExceptionContext> context(c.build());
    EXPECT_EQ(context->text(), c.expected) << c.name;
    EXPECT_EQ(description_of(*context), c.expected) << c.name;
  }
}

TEST(MaybeExceptionContext, DescribeFunctionComesFirstAndRunsWhenDescribed) {
  int calls = 0;
  const DescribeFunction describe{[](const void* data, ReportBuffer& out) {
                                    ++*static_cast<int*>(const_cast<void*>(data));
                                    fmt::format_to(fmt::appender(out), "described");
                                  },
                                  &calls};
  std::unique_ptr<MaybeExceptionContext> plain(build_context(describe));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(description_of(*plain), "described");
  EXPECT_EQ(calls, 1);
  try {
    throw std::logic_error("bad state");
  } catch (...) {
    std::unique_ptr<MaybeExceptionContext> with_exception(build_context(describe));
    EXPECT_EQ(description_of(*with_exception), "described std::logic_error: bad state");
  }
}

TEST(MaybeExceptionContext, TraceIsTheBuildersStackAndIsHandedOverOnce) {
  const ContextTexts texts{"a", "b"};
  std::unique_ptr<MaybeExceptionContext> context(build_context(&texts));
  const Trace first = context->trace();
  ASSERT_FALSE(first.empty());
  EXPECT_THAT(formatted(first, false), HasSubstr("build_context"));
  EXPECT_TRUE(context->trace().empty());
}

}  // namespace

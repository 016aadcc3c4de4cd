// Each case runs the crash helper in a child process and reads its exit code, standard output
// (thread identifiers) and standard error (the report).

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "fs/tests/temp_dir.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr std::string_view reentered =
    "Norvex has crashed while generating a crash trace... Aborting immediately.";

using norvex::crash_reports::testing::Outcome;

// Each run stores its report in a folder of its own, removed afterwards.
Outcome run_helper(std::vector<std::string> arguments) {
  const norvex::fs::testing::TempDir data;
  return norvex::crash_reports::testing::run_program("crash_helper", std::move(arguments),
                                                     {{"XDG_DATA_HOME", data.path().string()}});
}

// The thread identifiers and descriptions of the report's sections, in order.
struct Section {
  std::string thread;
  std::string description;
};

std::vector<Section> sections_of(const std::string& report) {
  static const std::regex heading(
      "\n---\n\nThread ([0-9]+): ([^\n]*)\n\nStack trace \\(most recent call first\\):\n");
  std::vector<Section> sections;
  for (auto it = std::sregex_iterator(report.begin(), report.end(), heading); it != std::sregex_iterator();
       ++it) {
    sections.push_back({(*it)[1].str(), (*it)[2].str()});
  }
  return sections;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(CrashReport, NormalExitJoinsTheHandlerThreadSilently) {
  for (const char* scenario : {"exit", "exit-at-once"}) {
    const Outcome outcome = run_helper({scenario});
    EXPECT_EQ(outcome.exit_code, 0) << scenario;
    EXPECT_EQ(outcome.err, "") << scenario;
  }
}

TEST(CrashReport, EachFatalEventEndsInOneSectionOfItsThreadAndExitCodeOne) {
  struct Case {
    std::vector<std::string> arguments;
    std::string description;
    // What the section's trace must show of the failing code.
    std::string frame;
    // The failing thread writes its identifier to standard output.
    bool prints_thread = true;
    // The description only starts with `description` (a fault address that varies follows).
    bool prefix = false;
  };
  const Case cases[] = {
      {{"terminate"}, "Terminate called without an active exception", "terminate_here()", false},
      {{"uncaught"},
       "Terminate called after throwing an instance of std::runtime_error: boom",
       "throw_boom()"},
      // The trace is the stack that threw, which the catch block has already unwound.
      {{"terminate-in-catch"},
       "Terminate called after throwing an instance of norvex::ExceptionWithSource<std::runtime_error>: "
       "located",
       "throw_located()"},
      {{"abort-on-worker"}, "Signal SIGABRT (0x6) was raised", "abort_here()"},
      {{"null-write-on-worker"},
       "Signal SIGSEGV (0xb) was raised: Segmentation fault (SEGV_MAPERR) at 0x0",
       "write_through_null()"},
      {{"stack-overflow"},
       "Signal SIGSEGV (0xb) was raised: Segmentation fault (SEGV_",
       "recurse_forever(int)",
       true,
       true},
      {{"stack-overflow-on-main"},
       "Signal SIGSEGV (0xb) was raised: Segmentation fault (SEGV_",
       "recurse_forever(int)",
       true,
       true},
      {{"raise", fmt::to_string(SIGSEGV)}, "Signal SIGSEGV (0xb) was raised", "raise_here(int)", false},
      {{"raise", fmt::to_string(SIGBUS)}, "Signal SIGBUS (0x7) was raised", "raise_here(int)", false},
      {{"raise", fmt::to_string(SIGILL)}, "Signal SIGILL (0x4) was raised", "raise_here(int)", false},
      {{"raise", fmt::to_string(SIGFPE)}, "Signal SIGFPE (0x8) was raised", "raise_here(int)", false},
      {{"raise", fmt::to_string(SIGABRT)}, "Signal SIGABRT (0x6) was raised", "raise_here(int)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    const Outcome outcome = run_helper(c.arguments);
    EXPECT_EQ(outcome.exit_code, 1);
    const auto sections = sections_of(outcome.err);
    ASSERT_EQ(sections.size(), 1u) << outcome.err;
    if (c.prefix) {
      EXPECT_THAT(sections[0].description, testing::StartsWith(c.description));
    } else {
      EXPECT_EQ(sections[0].description, c.description);
    }
    if (c.prints_thread) {
      EXPECT_EQ(sections[0].thread, first_line(outcome.out));
    }
    EXPECT_THAT(outcome.err, HasSubstr(c.frame)) << outcome.err;
    EXPECT_THAT(outcome.err, Not(HasSubstr(reentered)));
  }
}

TEST(CrashReport, FaultInsideAHandlerWritesOnlyTheReentryLine) {
  // Inside the terminate handler (describing the exception faults) and on the crash-handler
  // thread while it writes the report.
  for (const char* scenario : {"fault-in-terminate", "fault-while-reporting"}) {
    const Outcome outcome = run_helper({scenario});
    EXPECT_EQ(outcome.exit_code, 1) << scenario;
    EXPECT_EQ(outcome.err, reentered) << scenario;
  }
}

TEST(CrashReport, SixtyFiveContextsGiveSixtyFourSectionsInOrder) {
  const Outcome outcome = run_helper({"queue-overflow"});
  EXPECT_EQ(outcome.exit_code, 1);
  const auto sections = sections_of(outcome.err);
  ASSERT_EQ(sections.size(), 64u);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(sections[i].description, fmt::format("context {}", i + 1));
  }
  EXPECT_THAT(outcome.err, Not(HasSubstr("context 65")));
}

TEST(CrashReport, FaultsOnEightThreadsAtOnceGiveOneReport) {
  const Outcome outcome = run_helper({"eight-threads"});
  EXPECT_EQ(outcome.exit_code, 1);
  const auto sections = sections_of(outcome.err);
  ASSERT_GE(sections.size(), 1u);
  ASSERT_LE(sections.size(), 8u);
  std::set<std::string> threads;
  for (const auto& section : sections) {
    EXPECT_EQ(section.description,
              "Signal SIGSEGV (0xb) was raised: Segmentation fault (SEGV_MAPERR) at 0x0");
    EXPECT_TRUE(threads.insert(section.thread).second) << "one section per thread";
  }
  // One report: one head, no re-entry line.
  EXPECT_TRUE(outcome.err.starts_with("Norvex ")) << outcome.err;
  EXPECT_EQ(outcome.err.rfind("has crashed"), outcome.err.find("has crashed")) << outcome.err;
  EXPECT_THAT(outcome.err, Not(HasSubstr(reentered)));
}

TEST(CrashReport, AHandlerStuckOnALockEndsAtTheReportDeadline) {
  constexpr int deadline_ms = 300;
  const Outcome outcome = run_helper({"blocked-report", fmt::to_string(deadline_ms)});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.err, "");
  EXPECT_GE(outcome.elapsed.count(), deadline_ms);
  // Far below the default of 90 seconds; generous for a loaded machine.
  EXPECT_LT(outcome.elapsed.count(), 20'000);
}

TEST(CrashReport, AFaultAfterTheHandlerThreadEndedExitsWithOneAtOnce) {
  // Nobody is left to report, and waiting for the report deadline (90 seconds) would only delay
  // the exit.
  const Outcome outcome = run_helper({"fault-after-teardown"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.err, "");
  EXPECT_LT(outcome.elapsed.count(), 20'000);
}

TEST(CrashReport, AWarmUpThatCannotStartTheHandlerThreadEndsTheProcess) {
  // New threads take their stack size from this limit; one as large as the address space makes
  // starting the crash-handler thread fail. The child inherits it; this process restores it.
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot start a program under a stack limit this large";
#endif
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &saved), 0);
  const rlim_t address_space = rlim_t{1} << 47;
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < address_space) {
    GTEST_SKIP() << "the hard stack limit is too low to make thread creation fail";
  }
  const rlimit huge{address_space, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_STACK, &huge), 0);
  const Outcome outcome = run_helper({"exit"});
  setrlimit(RLIMIT_STACK, &saved);
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_THAT(outcome.err, testing::StartsWith("Crash-handler warmup failed: Resource temporarily "
                                               "unavailableStack trace (most recent call first):\n#0 "));
  EXPECT_THAT(outcome.err, HasSubstr("warm_up_crash_handler"));
}

}  // namespace

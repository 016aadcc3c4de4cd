#include "core/contract.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <source_location>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/crash_hook.hpp"
#include "core/fatal_exit.hpp"

namespace {

using norvex::detail::ContractHandler;

struct RecordedViolation {
  std::string condition;
  std::string message;
  std::string function;
  unsigned line = 0;
};

RecordedViolation recorded;

struct Recorded : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Records the call and leaves through an exception, so the check site is left without ending
// the process.
void throwing_handler(std::string_view condition, std::source_location location, fmt::string_view message,
                      fmt::format_args args) {
  recorded.condition = std::string(condition);
  recorded.message = fmt::vformat(message, args);
  recorded.function = location.function_name();
  recorded.line = location.line();
  throw Recorded("recorded");
}

void returning_handler(std::string_view, std::source_location, fmt::string_view, fmt::format_args) {}

class ScopedHandler {
 public:
  explicit ScopedHandler(ContractHandler handler)
      : previous_(norvex::detail::set_contract_handler(handler)) {}
  ~ScopedHandler() { norvex::detail::set_contract_handler(previous_); }

 private:
  ContractHandler previous_;
};

int checked_at(std::size_t index, std::size_t size) {
  NORVEX_PRECONDITION(index < size, "Index {} is out of bounds for size {}", index, size);
  return static_cast<int>(index);
}

void check_positive(int value) { NORVEX_POSTCONDITION(value > 0); }

void check_with_plain_message(bool ok) { NORVEX_PRECONDITION(ok, "Double release"); }

TEST(ContractHandler, SetReturnsThePreviousHandlerAndNullInstallsTheDefault) {
  EXPECT_EQ(norvex::detail::get_contract_handler(), &norvex::detail::default_contract_handler);
  const auto before = norvex::detail::set_contract_handler(&throwing_handler);
  EXPECT_EQ(before, &norvex::detail::default_contract_handler);
  EXPECT_EQ(norvex::detail::get_contract_handler(), &throwing_handler);
  EXPECT_EQ(norvex::detail::set_contract_handler(nullptr), &throwing_handler);
  EXPECT_EQ(norvex::detail::get_contract_handler(), &norvex::detail::default_contract_handler);
}

TEST(ContractHandler, PassingChecksDoNotCallTheHandler) {
  ScopedHandler scope(&throwing_handler);
  recorded = {};
  EXPECT_EQ(checked_at(2, 3), 2);
  check_positive(1);
  check_with_plain_message(true);
  EXPECT_TRUE(recorded.condition.empty());
}

TEST(ContractHandler, FailedChecksPassConditionTextLocationAndFormattedMessage) {
  ScopedHandler scope(&throwing_handler);
  struct Case {
    void (*fail)();
    const char* condition;
    const char* message;
    const char* function;
  };
  const Case cases[] = {
      {[] { checked_at(3, 3); }, "Precondition failed: index < size", "Index 3 is out of bounds for size 3",
       "checked_at"},
      {[] { check_positive(0); }, "Postcondition failed: value > 0", "", "check_positive"},
      {[] { check_with_plain_message(false); }, "Precondition failed: ok", "Double release",
       "check_with_plain_message"},
  };
  for (const auto& c : cases) {
    recorded = {};
    EXPECT_THROW(c.fail(), Recorded);
    EXPECT_EQ(recorded.condition, c.condition);
    EXPECT_EQ(recorded.message, c.message);
    EXPECT_THAT(recorded.function, testing::HasSubstr(c.function));
    EXPECT_GT(recorded.line, 0u);
  }
}

TEST(ContractHandler, FileNamesLoseTheSourceRootAndOneSlash) {
  using norvex::detail::strip_source_root;
  const std::string root = "/home/build/agent/work/norvex-src/checkout/abc";
  struct Case {
    std::string file;
    std::string expected;
  };
  const Case cases[] = {
      {root, ""},
      {root + "/src/core/arena.cpp", "src/core/arena.cpp"},
      {root + "//src/core/arena.cpp", "/src/core/arena.cpp"},
      {root + "src/x.cpp", "src/x.cpp"},
      {"/home/build/agent/work/norvex-src/other/src/x.cpp",
       "/home/build/agent/work/norvex-src/other/src/x.cpp"},
      {"/home/build", "/home/build"},
      {"../src/core/arena.cpp", "../src/core/arena.cpp"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strip_source_root(c.file, root), c.expected) << c.file;
  }
}

using ContractDeathTest = testing::Test;

// The handler ends the process, so each case runs in a child.
TEST(ContractDeathTest, DefaultHandlerReportsAndExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(checked_at(7, 4), testing::ExitedWithCode(1),
              "src/core/tests/contract_test.cpp:[0-9]+:[0-9]+: .*checked_at.*:\n  "
              "Precondition failed: index < size: Index 7 is out of bounds for size 4\n");
  EXPECT_EXIT(check_positive(-1), testing::ExitedWithCode(1), ":\n  Postcondition failed: value > 0\n$");
}

TEST(ContractDeathTest, FileNameIsRelativeToTheSourceRoot) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(check_positive(-1), testing::ExitedWithCode(1), "^src/core/tests/contract_test.cpp:");
}

TEST(ContractDeathTest, ExitHandlersDoNotRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An exit handler that ran would change the exit code.
  EXPECT_EXIT(
      {
        std::atexit([] { std::_Exit(7); });
        check_positive(0);
      },
      testing::ExitedWithCode(1), "value > 0");
}

TEST(ContractDeathTest, RedirectedStandardErrorCarriesNoEscapes) {
  // Under the test runner standard error is a pipe, never a terminal.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(check_positive(0), testing::ExitedWithCode(1), "\n  Postcondition failed: value > 0\n");
  EXPECT_EXIT(check_positive(0), testing::ExitedWithCode(1), "^[^\x1b]*$");
}

// Fuzz targets choose abort(), so that the engine sees a crash and keeps the input; the report still
// comes first.
TEST(ContractDeathTest, DefaultHandlerAbortsAfterTheReportWhenAbortIsChosen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EQ(norvex::detail::get_fatal_exit(), norvex::detail::FatalExit::exit_status);
  EXPECT_EXIT(
      {
        norvex::detail::set_fatal_exit(norvex::detail::FatalExit::abort);
        checked_at(7, 4);
      },
      testing::KilledBySignal(SIGABRT),
      "Precondition failed: index < size: Index 7 is out of bounds for size 4\n");
}

TEST(ContractDeathTest, ReturningReplacementHandlerTerminates) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        norvex::detail::set_contract_handler(&returning_handler);
        check_positive(0);
      },
      testing::KilledBySignal(SIGABRT), "");
}

int saved_stderr = -1;

// Shows the report on the saved standard error with its escape sequences spelled out.
std::uint64_t show_report(norvex::detail::ReportBuffer& out, norvex::detail::ThreadDescriptionWriter describe,
                          std::uint32_t flags) {
  describe(out);
  const auto shown = fmt::format("flags={:#x} {:?}\n", flags, std::string_view(out.data(), out.size()));
  [[maybe_unused]] const auto written = write(saved_stderr, shown.data(), shown.size());
  return 0;
}

// Standard error is moved to a pseudo-terminal; the report is shown on the original one.
void fail_on_terminal(bool with_logger) {
  saved_stderr = dup(2);
  int terminal = -1;
  int other_end = -1;
  if (openpty(&terminal, &other_end, nullptr, nullptr, nullptr) != 0) {
    std::_Exit(3);
  }
  dup2(other_end, 2);
  if (with_logger) {
    norvex::crash_reports::set_logger(std::make_shared<spdlog::logger>("crash"));
  }
  norvex::detail::set_violation_report_writer(&show_report);
  check_positive(0);
}

TEST(ContractDeathTest, ConditionIsRedOnATerminalWithoutCrashLogger) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fail_on_terminal(false), testing::ExitedWithCode(1),
              "flags=0x1010000 .*\\\\x1b\\[38;2;255;0*;0*mPostcondition failed: value > 0"
              "\\\\x1b\\[0m\"\n");
  EXPECT_EXIT(fail_on_terminal(true), testing::ExitedWithCode(1),
              "flags=0x10000 [^\\\\]*\\\\n  Postcondition failed: value > 0\"\n");
}

TEST(ContractDeathTest, InstalledReportWriterFramesTheDescription) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        norvex::detail::set_violation_report_writer([](norvex::detail::ReportBuffer& out,
                                                       norvex::detail::ThreadDescriptionWriter describe,
                                                       std::uint32_t flags) -> std::uint64_t {
          fmt::format_to(fmt::appender(out), "REPORT flags={:#x}\nThread 1: ", flags);
          describe(out);
          return 42;
        });
        check_positive(0);
      },
      testing::ExitedWithCode(1), "REPORT flags=0x10000\nThread 1: src/core/tests/.*value > 0\n");
}

TEST(ContractDeathTest, CrashLoggerReceivesTheReportAtCriticalLevel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // The logger writes to standard error too, so the expectation sees both copies.
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(std::cerr);
        sink->set_pattern("LOGGED[%l] %v");
        norvex::crash_reports::set_logger(std::make_shared<spdlog::logger>("crash", sink));
        check_positive(0);
      },
      testing::ExitedWithCode(1),
      "Postcondition failed: value > 0\nLOGGED\\[critical\\] src/core/tests/.*value > 0");
}

TEST(ReportFatalMessage, LoggerFailureIsNoticedOnStandardError) {
  struct ThrowingSink : spdlog::sinks::sink {
    void log(const spdlog::details::log_msg&) override { throw std::runtime_error("disk full"); }
    void flush() override {}
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}
  };
  auto logger = std::make_shared<spdlog::logger>("crash", std::make_shared<ThrowingSink>());
  // spdlog catches sink errors itself unless told to rethrow them.
  logger->set_error_handler([](const std::string& message) { throw std::runtime_error(message); });
  norvex::crash_reports::set_logger(logger);
  testing::internal::CaptureStderr();
  norvex::detail::report_fatal_message("fatal text");
  const auto err = testing::internal::GetCapturedStderr();
  norvex::crash_reports::set_logger(nullptr);
  EXPECT_THAT(err, testing::StartsWith("fatal text\nFailed to write crash message to logger: "));
  EXPECT_THAT(err, testing::HasSubstr("disk full"));
  EXPECT_NE(err.back(), '\n');
}

TEST(ReportFatalMessage, WithoutLoggerWritesTheTextAndALineFeed) {
  testing::internal::CaptureStderr();
  norvex::detail::report_fatal_message("only stderr");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "only stderr\n");
}

}  // namespace

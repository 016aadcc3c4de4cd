#include "crash_reports/detail/recent_log.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/build_info.hpp"
#include "crash_reports/recent_log.hpp"

namespace {

using namespace norvex::crash_reports::detail;
using testing::ElementsAreArray;

std::vector<std::string> messages_newest_first(const CrashReportSink& sink) {
  std::vector<std::string> messages;
  sink.for_each_newest_first([&](const RecentLogRecord& record) { messages.emplace_back(record.message()); });
  return messages;
}

std::string formatted(const RecentLogRecord& record) {
  fmt::memory_buffer out;
  format_recent_log_record(out, record);
  return fmt::to_string(out);
}

const RecentLogRecord& newest(const CrashReportSink& sink) {
  const RecentLogRecord* found = nullptr;
  sink.for_each_newest_first([&](const RecentLogRecord& record) {
    if (found == nullptr) {
      found = &record;
    }
  });
  return *found;
}

TEST(RecentLog, KeepsTheLastHundredTwentyEightRecords) {
  CrashReportSink sink;
  EXPECT_TRUE(messages_newest_first(sink).empty());
  auto logger =
      std::make_shared<spdlog::logger>("ring", std::shared_ptr<spdlog::sinks::sink>(&sink, [](auto*) {}));
  logger->set_level(spdlog::level::trace);
  for (int i = 1; i <= 129; ++i) {
    logger->debug("message {}", i);
  }
  std::vector<std::string> expected;
  for (int i = 129; i >= 2; --i) {
    expected.push_back(fmt::format("message {}", i));
  }
  EXPECT_THAT(messages_newest_first(sink), ElementsAreArray(expected));
}

TEST(RecentLog, TrafficLogLinesKeepOnlyTheirFirstLine) {
  struct Case {
    std::string payload;
    std::string kept;
  };
  const Case cases[] = {
      {"--> Content-Length: 52\r\n\r\n{\"text\":\"part secret;\"}", "--> Content-Length: 52"},
      {"<-- {\"id\":1}\n{\"more\":2}", "<-- {\"id\":1}"},
      {"--> one line only", "--> one line only"},
      {"-->", "-->"},
      {"-->\n", "-->"},
      {"--", "--"},
      {"==> a\nb", "==> a\nb"},
      {"--x a\nb", "--x a\nb"},
      {"plain\nmulti-line", "plain\nmulti-line"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recorded_payload(c.payload), c.kept) << c.payload;
  }
  CrashReportSink sink;
  sink.log(spdlog::details::log_msg("lsp", spdlog::level::trace, cases[0].payload));
  EXPECT_EQ(newest(sink).message(), cases[0].kept);
}

TEST(RecentLog, RecordTextInUtcWithNameLevelAndSourcePosition) {
  const auto time = std::chrono::system_clock::time_point(std::chrono::seconds(86400 + 3723)) +
                    std::chrono::microseconds(250);
  CrashReportSink sink;
  sink.log(spdlog::details::log_msg(time, spdlog::source_loc{}, "plain", spdlog::level::info, "no source"));
  EXPECT_EQ(formatted(newest(sink)), "[1970-01-02 01:02:03.000250000] [plain] [info] no source\n");

  sink.log(spdlog::details::log_msg(time, spdlog::source_loc{NORVEX_SOURCE_ROOT "/src/a.cpp", -5, "f"},
                                    "a-logger-name-of-thirty-chars", spdlog::level::warn, "negative line"));
  EXPECT_EQ(
      formatted(newest(sink)),
      "[1970-01-02 01:02:03.000250000] [a-logger-name-of-thirty-] [warning] src/a.cpp:0 negative line\n");

  sink.log(spdlog::details::log_msg(time, spdlog::source_loc{"/other/b.cpp", 17, "g"}, "x",
                                    spdlog::level::err, "elsewhere"));
  EXPECT_EQ(formatted(newest(sink)),
            "[1970-01-02 01:02:03.000250000] [x] [error] /other/b.cpp:17 elsewhere\n");
}

TEST(RecentLog, RecordsCopyTheirFileAndText) {
  CrashReportSink sink;
  std::string file = "/tmp/generated.cpp";
  std::string function = "generated";
  std::string text = "from a buffer that is reused";
  sink.log(spdlog::details::log_msg(spdlog::source_loc{file.c_str(), 3, function.c_str()}, "x",
                                    spdlog::level::info, text));
  file.assign(file.size(), '#');
  function.assign(function.size(), '#');
  text.assign(text.size(), '#');
  const RecentLogRecord& record = newest(sink);
  EXPECT_EQ(record.source_file, "/tmp/generated.cpp");
  EXPECT_EQ(record.function, "generated");
  EXPECT_THAT(formatted(record), testing::EndsWith(" /tmp/generated.cpp:3 from a buffer that is reused\n"));
}

TEST(RecentLog, TheProcessSinkIsOneObjectThatAppendsNewestFirst) {
  const auto first = norvex::crash_reports::backtrace_sink();
  const auto second = norvex::crash_reports::backtrace_sink();
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first.get(), &recent_log_sink());
  spdlog::logger logger("process", first);
  logger.info("one");
  logger.info("two");
  fmt::memory_buffer out;
  append_recent_records(out);
  EXPECT_THAT(fmt::to_string(out), testing::MatchesRegex("\\[[^]]+\\] \\[process\\] \\[info\\] two\n"
                                                         "\\[[^]]+\\] \\[process\\] \\[info\\] one\n"));
}

}  // namespace

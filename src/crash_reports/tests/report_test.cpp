#include "crash_reports/report.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <zstd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "crash_reports/detail/recent_log.hpp"
#include "fs/tests/temp_dir.hpp"
#include "http/tests/support/tls_server.hpp"
#include "test_support.hpp"

namespace {

using namespace norvex::crash_reports;
using namespace std::chrono_literals;
using norvex::crash_reports::testing::decompress;
using norvex::crash_reports::testing::read_file;
using norvex::crash_reports::testing::ScopedVariable;
using norvex::fs::testing::TempDir;
using norvex::http::fixture::Reply;
using norvex::http::fixture::ServerMode;
using norvex::http::fixture::TlsServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace fs = std::filesystem;

// A logger whose lines ("<level> <message>") the test reads back.
struct CapturedLog {
  std::ostringstream stream;
  std::shared_ptr<spdlog::logger> logger;

  CapturedLog() {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(stream);
    sink->set_pattern("%l %v");
    logger = std::make_shared<spdlog::logger>("report", sink);
    logger->set_level(spdlog::level::trace);
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> found;
    std::istringstream text(stream.str());
    for (std::string line; std::getline(text, line);) {
      found.push_back(line);
    }
    return found;
  }
};

// The folder reports go to, inside a fresh data folder.
struct ReportFolder {
  TempDir data;
  ScopedVariable local_app_data{"LOCALAPPDATA", std::nullopt};
  ScopedVariable xdg{"XDG_DATA_HOME", data.path().string()};
  fs::path directory = data.path() / "norvex";

  std::vector<std::string> names() const {
    std::vector<std::string> found;
    if (fs::exists(directory)) {
      for (const auto& entry : fs::directory_iterator(directory)) {
        found.push_back(entry.path().filename().string());
      }
    }
    std::ranges::sort(found);
    return found;
  }
};

ReportOptions options_for(std::string_view message, std::uint64_t signature = 42) {
  ReportOptions options;
  options.message = message;
  options.version = "0.8.6";
  options.signature = signature;
  return options;
}

// The text a report holds for `message` with the process's current recent-log records.
std::string report_text(std::string_view message) {
  fmt::memory_buffer out;
  fmt::format_to(fmt::appender(out), "{}\n---\n\nBacktrace:\n\n", message);
  norvex::crash_reports::detail::append_recent_records(out);
  return fmt::to_string(out);
}

TEST(ReportFiles, LocalAndUploadNames) {
  struct Case {
    FilenameParts parts;
    bool local;
    std::string name;
  };
  const Case cases[] = {
      {{"norvex-crash", "0.8.6", 0, 42, ".txt.zst"}, true, "norvex-crash-0.8.6-0000000000000000042.txt.zst"},
      {{"norvex-crash", "0.8.6", 0, 42, ".txt.zst"},
       false,
       "norvex-crash-0.8.6-linux-x86_64-19700101-000000-0000000000000000042.txt.zst"},
      {{"norvex-crash", "0.8.6", 1700000000, 7, ".txt.zst"},
       false,
       "norvex-crash-0.8.6-linux-x86_64-20231114-221320-0000000000000000007.txt.zst"},
      {{"norvex-crash", "", 0, 42, ".txt.zst"}, true, "norvex-crash-0000000000000000042.txt.zst"},
      {{"norvex-crash", "0.8.6", 0, 42, "zst"}, true, "norvex-crash-0.8.6-0000000000000000042.zst"},
      {{"norvex-crash", "0.8.6", 0, 42, ""}, true, "norvex-crash-0.8.6-0000000000000000042"},
      {{"norvex-crash", "0.8.6", 0, std::numeric_limits<std::uint64_t>::max(), ".txt.zst"},
       true,
       "norvex-crash-0.8.6-18446744073709551615.txt.zst"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.local ? local_report_filename(c.parts) : upload_report_filename(c.parts), c.name);
  }
  const FilenameParts far{"norvex-crash", "0.8.6", std::numeric_limits<std::time_t>::max(), 1, ".txt.zst"};
  EXPECT_THROW(upload_report_filename(far), fmt::format_error);
  EXPECT_EQ(local_report_filename(far), "norvex-crash-0.8.6-0000000000000000001.txt.zst");
}

TEST(ReportFiles, PruningKeepsTheNewestReportsAndTouchesNothingElse) {
  const TempDir folder;
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 6; ++i) {
    const auto file = folder.write(fmt::format("norvex-crash-0.8.6-{:019}.txt.zst", i), "x");
    fs::last_write_time(file, now - std::chrono::hours(10 - i));
  }
  // Older than every report, yet not a report: a user's file, a report of another application, a
  // partial write and a folder.
  for (const char* other : {"notes.txt", "other-app-0.8.6-0000000000000000001.txt.zst",
                            "norvex-crash-0.8.6-0000000000000000009.txt.zst.partial"}) {
    fs::last_write_time(folder.write(other, "x"), now - std::chrono::hours(100));
  }
  folder.mkdir("norvex-crash-folder.txt.zst");

  EXPECT_EQ(prune_report_directory(folder.path(), 4), 2u);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    left.push_back(entry.path().filename().string());
  }
  std::ranges::sort(left);
  EXPECT_THAT(left, ElementsAre("norvex-crash-0.8.6-0000000000000000002.txt.zst",
                                "norvex-crash-0.8.6-0000000000000000003.txt.zst",
                                "norvex-crash-0.8.6-0000000000000000004.txt.zst",
                                "norvex-crash-0.8.6-0000000000000000005.txt.zst",
                                "norvex-crash-0.8.6-0000000000000000009.txt.zst.partial",
                                "norvex-crash-folder.txt.zst", "notes.txt",
                                "other-app-0.8.6-0000000000000000001.txt.zst"));
  EXPECT_EQ(prune_report_directory(folder.path(), 4), 0u);
  EXPECT_EQ(prune_report_directory(folder.path(), 5), 0u);
  EXPECT_THROW(prune_report_directory(folder.path() / "missing", 4), fs::filesystem_error);
}

TEST(ReportStorage, StoresTheCompressedReportOnceUnderItsLocalName) {
  const ReportFolder folder;
  CapturedLog log;
  ReportOptions options = options_for("the crash message", 42);
  options.logger = log.logger;
  const std::string expected = report_text(options.message);
  ASSERT_EQ(write_and_upload_report(options), std::error_code());
  EXPECT_THAT(folder.names(), ElementsAre("norvex-crash-0.8.6-0000000000000000042.txt.zst"));
  const fs::path file = folder.directory / "norvex-crash-0.8.6-0000000000000000042.txt.zst";
  const std::string stored = read_file(file);
  EXPECT_EQ(decompress(stored), expected);
  EXPECT_THAT(expected, StartsWith("the crash message\n---\n\nBacktrace:\n\n"));
  EXPECT_THAT(log.lines(), ElementsAre("info Local copy of crash report can be found at " + file.string()));

  // The same crash again: nothing is written or sent.
  options.message = "a later message";
  EXPECT_EQ(write_and_upload_report(options), std::errc::file_exists);
  EXPECT_EQ(read_file(file), stored);
  EXPECT_EQ(log.lines().back(), "info Similar crash already exists at " + file.string() + ", not uploading");

  // Without a logger nothing is logged, and nothing fails for it.
  options.logger = nullptr;
  options.signature = 43;
  EXPECT_EQ(write_and_upload_report(options), std::error_code());
  EXPECT_EQ(folder.names().size(), 2u);
}

TEST(ReportStorage, ATextLongerThanTheLimitKeepsItsStart) {
  const ReportFolder folder;
  const std::string message(5000, 'm');
  ReportOptions options = options_for(message);
  options.max_report_size = 1000;
  ASSERT_EQ(write_and_upload_report(options), std::error_code());
  EXPECT_EQ(decompress(read_file(folder.directory / folder.names().at(0))), std::string(1000, 'm'));
}

TEST(ReportStorage, TheFolderKeepsFourReportsBeforeANewOne) {
  const ReportFolder folder;
  fs::create_directories(folder.directory);
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 7; ++i) {
    std::ofstream(folder.directory / fmt::format("norvex-crash-0.8.6-{:019}.txt.zst", 100 + i)) << "old";
    fs::last_write_time(folder.directory / fmt::format("norvex-crash-0.8.6-{:019}.txt.zst", 100 + i),
                        now - std::chrono::hours(10 - i));
  }
  ASSERT_EQ(write_and_upload_report(options_for("new", 1)), std::error_code());
  EXPECT_THAT(folder.names(), ElementsAre("norvex-crash-0.8.6-0000000000000000001.txt.zst",
                                          "norvex-crash-0.8.6-0000000000000000103.txt.zst",
                                          "norvex-crash-0.8.6-0000000000000000104.txt.zst",
                                          "norvex-crash-0.8.6-0000000000000000105.txt.zst",
                                          "norvex-crash-0.8.6-0000000000000000106.txt.zst"));
}

TEST(ReportStorage, AFailedWriteIsReportedAndLeavesNothingBehind) {
  const ReportFolder folder;
  CapturedLog log;
  ReportOptions options = options_for("message", 42);
  options.logger = log.logger;
  const fs::path file = folder.directory / "norvex-crash-0.8.6-0000000000000000042.txt.zst";
  // Where the report is written before it is renamed into place, a folder that is not empty.
  fs::create_directories(folder.directory / (file.filename().string() + ".partial") / "blocker");
  const std::error_code error = write_and_upload_report(options);
  EXPECT_EQ(error, std::errc::is_a_directory);
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_THAT(log.lines()[0], StartsWith("error Failed to store crash report at " + file.string() + ": "));

  // Nothing hides the next report of the same crash.
  fs::remove_all(folder.directory / (file.filename().string() + ".partial"));
  EXPECT_EQ(write_and_upload_report(options), std::error_code());
  EXPECT_TRUE(fs::exists(file));
}

TEST(ReportStorage, RefusedSettingsAndMissingFolders) {
  ReportOptions options = options_for("message");
  options.keep_local_copy = false;
  options.server_url = "https://127.0.0.1:1";
  EXPECT_EQ(write_and_upload_report(options), std::errc::invalid_argument);

  const ScopedVariable local("LOCALAPPDATA", std::nullopt);
  const ScopedVariable xdg("XDG_DATA_HOME", std::nullopt);
  const ScopedVariable home("HOME", std::nullopt);
  const ScopedVariable profile("USERPROFILE", std::nullopt);
  EXPECT_THROW(write_and_upload_report(options_for("message")), std::bad_optional_access);
}

TEST(UploadProgress, OneLinePerIntervalWithTheShortestPercentage) {
  CapturedLog log;
  ReportOptions options = options_for("message");
  options.logger = log.logger;
  const auto start = std::chrono::system_clock::time_point(std::chrono::hours(1000));
  struct Step {
    std::chrono::milliseconds at;
    norvex::http::Progress progress;
  };
  struct Case {
    std::vector<Step> steps;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{{0ms, {1, 3}}}, {"info -- Crash report uploaded: 33.333333333333336%"}},
      {{{0ms, {1, 2}}, {100ms, {3, 4}}}, {"info -- Crash report uploaded: 50%"}},
      {{{0ms, {1, 4}}, {260ms, {2, 4}}, {300ms, {3, 4}}},
       {"info -- Crash report uploaded: 25%", "info -- Crash report uploaded: 50%"}},
      // The clock set back: silent until it has passed the last line's time plus the interval.
      {{{0ms, {1, 4}}, {-1000ms, {2, 4}}, {200ms, {3, 4}}, {250ms, {3, 4}}},
       {"info -- Crash report uploaded: 25%", "info -- Crash report uploaded: 75%"}},
  };
  for (const auto& c : cases) {
    CapturedLog captured;
    options.logger = captured.logger;
    UploadProgressLogger progress(options);
    for (const auto& step : c.steps) {
      progress.log_at(step.progress, start + step.at);
    }
    EXPECT_EQ(captured.lines(), c.lines);
  }

  // Without a logger no line is written and no time is kept: the first line after one is set
  // comes at once.
  options.logger = nullptr;
  UploadProgressLogger progress(options);
  progress.log_at({1, 2}, start);
  options.logger = log.logger;
  progress.log_at({1, 2}, start + 1ms);
  EXPECT_THAT(log.lines(), ElementsAre("info -- Crash report uploaded: 50%"));
}

TEST(ZstdErrors, CarryTheLibrarysText) {
  char destination[1];
  const std::string text(100, 'x');
  const std::size_t result = ZSTD_compress(destination, sizeof destination, text.data(), text.size(), 5);
  ASSERT_TRUE(ZSTD_isError(result));
  const std::error_code error = zstd_error_code(result);
  EXPECT_STREQ(error.category().name(), "zstd");
  EXPECT_EQ(error.message(), ZSTD_getErrorName(result));
  EXPECT_NE(error.value(), 0);
}

TEST(ServerAddress, OnlyHttpsAddressesAreTaken) {
  ASSERT_EQ(server_url(), std::nullopt) << "no built-in address";
  EXPECT_TRUE(set_server_url("https://127.0.0.1:8443/reports"));
  EXPECT_EQ(server_url(), "https://127.0.0.1:8443/reports");
  for (const char* refused : {"http://127.0.0.1/reports", "ftp://host/x", "not a url", "https://"}) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(set_server_url(refused)) << refused;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Crash report upload address refused: only an https URL is used; reports are not sent\n");
    EXPECT_EQ(server_url(), "https://127.0.0.1:8443/reports") << refused;
  }
  EXPECT_TRUE(set_server_url(""));
  EXPECT_EQ(server_url(), std::nullopt);
}

class ReportUpload : public ::testing::Test {
 protected:
  void SetUp() override { norvex::http::fixture::trust_test_authority(); }
};

TEST_F(ReportUpload, PutsTheCompressedReportUnderItsUploadName) {
  const ReportFolder folder;
  TlsServer server(
      [](std::size_t, const std::string&) { return Reply{.bytes = "HTTP/1.1 201 Created\r\n\r\n"}; });
  CapturedLog log;
  const std::string base = server.url("/crash-reports/");
  ReportOptions options = options_for("uploaded message", 42);
  options.server_url = base;
  options.logger = log.logger;
  const std::string expected = report_text(options.message);
  ASSERT_EQ(write_and_upload_report(options), std::error_code());

  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  const std::string& request = received[0];
  EXPECT_THAT(request, StartsWith("PUT /crash-reports/norvex-crash-0.8.6-linux-x86_64-19700101-000000-"
                                  "0000000000000000042.txt.zst HTTP/1.1\r\n"));
  EXPECT_THAT(request, HasSubstr("\r\nContent-Type: application/zstd\r\n"));
  EXPECT_THAT(request, HasSubstr("\r\nUser-Agent: norvex/"));
  const std::string body = request.substr(request.find("\r\n\r\n") + 4);
  EXPECT_EQ(decompress(body), expected);
  // The same bytes as the local copy.
  EXPECT_EQ(body, read_file(folder.directory / "norvex-crash-0.8.6-0000000000000000042.txt.zst"));
  EXPECT_THAT(log.lines(),
              ::testing::Contains(fmt::format("info Crash report fully uploaded {} bytes", body.size())));
}

TEST_F(ReportUpload, AServerErrorIsTheResult) {
  const ReportFolder folder;
  TlsServer server([](std::size_t, const std::string&) {
    return Reply{.bytes = "HTTP/1.1 503 Service Unavailable\r\n\r\n"};
  });
  const std::string base = server.url("");
  ReportOptions options = options_for("message", 42);
  options.server_url = base;
  const std::error_code error = write_and_upload_report(options);
  EXPECT_EQ(error.value(), 503);
  EXPECT_STREQ(error.category().name(), "http");
  // Stored all the same.
  EXPECT_EQ(folder.names().size(), 1u);
}

}  // namespace

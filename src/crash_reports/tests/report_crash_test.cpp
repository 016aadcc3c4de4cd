// Whole crash reports, watched from outside: the report helper crashes in a child process, and the
// cases read its standard error, the file it stored and what the local test server received.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "fs/tests/temp_dir.hpp"
#include "http/tests/support/tls_server.hpp"
#include "test_support.hpp"
#include "testing/build_paths.hpp"

namespace {

using norvex::crash_reports::testing::decompress;
using norvex::crash_reports::testing::Environment;
using norvex::crash_reports::testing::Outcome;
using norvex::crash_reports::testing::read_file;
using norvex::crash_reports::testing::run_program;
using norvex::fs::testing::TempDir;
using norvex::http::fixture::Reply;
using norvex::http::fixture::ServerMode;
using norvex::http::fixture::TlsServer;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;
using testing::StartsWith;

namespace fs = std::filesystem;

constexpr std::string_view connect_line = "[connect]\n";
constexpr std::string_view backtrace_heading = "\n---\n\nBacktrace:\n\n";
constexpr std::string_view refused_line =
    "Crash report upload address refused: only an https URL is used; reports are not sent\n";

class ReportCrash : public testing::Test {
 protected:
  void SetUp() override { norvex::http::fixture::trust_test_authority(); }

  Outcome crash(std::vector<std::string> options, Environment environment = {}) const {
    environment.emplace("XDG_DATA_HOME", data_.path().string());
    return run_program("report_helper", std::move(options), environment);
  }

  fs::path folder() const { return data_.path() / "norvex"; }

  // The stored reports' paths, sorted.
  std::vector<fs::path> reports() const {
    std::vector<fs::path> found;
    if (fs::exists(folder())) {
      for (const auto& entry : fs::directory_iterator(folder())) {
        found.push_back(entry.path());
      }
    }
    std::ranges::sort(found);
    return found;
  }

 private:
  TempDir data_;
};

TEST_F(ReportCrash, WithoutAnAddressTheReportIsStoredAndNothingIsSent) {
  const Outcome outcome = crash({"--upload", "--crash-logger"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_THAT(outcome.err, StartsWith("Norvex x86_64-linux 0.8.6 ("));
  EXPECT_THAT(outcome.err, HasSubstr("------------------------------------- CPU ---"));
  EXPECT_THAT(outcome.err, HasSubstr("crash_in_report_helper"));
  EXPECT_THAT(outcome.err, Not(HasSubstr(connect_line)));
  EXPECT_THAT(outcome.err, Not(HasSubstr("Crash report upload")));

  const auto stored = reports();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_THAT(stored[0].filename().string(), MatchesRegex("norvex-crash-0\\.8\\.6-[0-9]{19,20}\\.txt\\.zst"));
  const std::string text = decompress(read_file(stored[0]));
  const std::string message = outcome.err.substr(0, outcome.err.size() - 1);
  ASSERT_THAT(text, StartsWith(message + std::string(backtrace_heading)));
  // The records newest first; the crash message that went to the crash logger is not among them.
  EXPECT_THAT(text.substr(message.size() + backtrace_heading.size()),
              MatchesRegex("\\[[-0-9]+ [:.0-9]+\\] \\[app\\] \\[info\\] third\n"
                           "\\[[-0-9]+ [:.0-9]+\\] \\[app\\] \\[info\\] second\n"
                           "\\[[-0-9]+ [:.0-9]+\\] \\[app\\] \\[info\\] first\n"));

  // The same crash again: reported on standard error, neither stored again nor sent.
  const std::string first_bytes = read_file(stored[0]);
  const Outcome again = crash({"--upload"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_THAT(again.err, StartsWith("Norvex x86_64-linux"));
  EXPECT_THAT(again.err, Not(HasSubstr("Crash report upload")));
  EXPECT_EQ(reports(), stored);
  EXPECT_EQ(read_file(stored[0]), first_bytes);
}

TEST_F(ReportCrash, WithAnAddressTheReportIsPutToTheService) {
  TlsServer server([](std::size_t, const std::string&) { return Reply{.bytes = "HTTP/1.1 200 OK\r\n\r\n"}; });
  const Outcome outcome = crash({"--upload"}, {{"NORVEX_CRASH_REPORT_URL", server.url("/reports")}});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_THAT(outcome.err, HasSubstr(connect_line));
  EXPECT_THAT(outcome.err, Not(HasSubstr("Crash report upload")));

  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  const auto stored = reports();
  ASSERT_EQ(stored.size(), 1u);
  const std::string signature =
      stored[0].filename().string().substr(std::string_view("norvex-crash-0.8.6-").size(), 19);
  EXPECT_THAT(received[0],
              ContainsRegex("^PUT /reports/norvex-crash-0\\.8\\.6-linux-x86_64-[0-9]{8}-[0-9]{6}-" +
                            signature + "[0-9]?\\.txt\\.zst HTTP/1\\.1\r\n"));
  EXPECT_THAT(received[0], HasSubstr("\r\nContent-Type: application/zstd\r\n"));
  const std::string body = received[0].substr(received[0].find("\r\n\r\n") + 4);
  EXPECT_EQ(body, read_file(stored[0]));
  EXPECT_THAT(decompress(body), HasSubstr("\n---\n\nBacktrace:\n\n"));
}

TEST_F(ReportCrash, UploadsSwitchedOffOrARefusedAddressSendNothing) {
  TlsServer server([](std::size_t, const std::string&) { return Reply{.bytes = "HTTP/1.1 200 OK\r\n\r\n"}; });
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string address;
    bool refused;
  };
  const Case cases[] = {
      {"switched off", {}, server.url("/reports"), false},
      {"plain http", {"--upload"}, fmt::format("http://127.0.0.1:{}/reports", server.port()), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder());
    const Outcome outcome = crash(c.options, {{"NORVEX_CRASH_REPORT_URL", c.address}});
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_THAT(outcome.err, Not(HasSubstr(connect_line)));
    EXPECT_EQ(outcome.err.starts_with(refused_line), c.refused) << outcome.err.substr(0, 200);
    EXPECT_EQ(outcome.err.find(refused_line, 1), std::string::npos) << "refused once";
    EXPECT_EQ(reports().size(), 1u);
  }
  EXPECT_TRUE(server.received().empty());
}

TEST_F(ReportCrash, ASilentServiceStillEndsByTheDeadline) {
  TlsServer server([](std::size_t, const std::string&) { return Reply{.silent = true}; },
                   ServerMode::silent_tcp);
  constexpr int deadline_ms = 3000;
  const Outcome outcome = crash({"--upload", "--deadline", fmt::to_string(deadline_ms)},
                                {{"NORVEX_CRASH_REPORT_URL", server.url("/reports")}});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_THAT(outcome.err, HasSubstr(connect_line));
  EXPECT_THAT(outcome.err, HasSubstr("\nCrash report upload failed: "));
  EXPECT_LT(outcome.elapsed.count(), deadline_ms + 1500);
  EXPECT_EQ(reports().size(), 1u) << "stored before the upload";
}

TEST_F(ReportCrash, ModelTextNeverReachesTheReport) {
  const TempDir models;
  const std::string marker = "marker_part_7f3a9c";
  const std::string model =
      read_file(fs::path(NORVEX_SHARED_DATA) / "models/sysml-training/07. Parts/Parts Example-1.sysml");
  ASSERT_FALSE(model.empty());
  const fs::path file = models.write("model.sysml", model + "\npart " + marker + ";\n");
  const Outcome outcome = crash({"--model", file.string()});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_THAT(outcome.err, Not(HasSubstr(marker)));
  const auto stored = reports();
  ASSERT_EQ(stored.size(), 1u);
  const std::string text = decompress(read_file(stored[0]));
  EXPECT_THAT(text, Not(HasSubstr(marker)));
  EXPECT_THAT(text, Not(HasSubstr("part ")));
  EXPECT_THAT(text, ContainsRegex("\\[app\\] \\[info\\] --> Content-Length: [0-9]+\n"));
  EXPECT_THAT(text,
              HasSubstr(fmt::format("[app] [info] loaded a model of {} bytes\n", read_file(file).size())));
}

TEST_F(ReportCrash, AReportOfTheCallersOwnTextIsStored) {
  const Outcome outcome = crash({"--text", "gave up waiting"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_THAT(outcome.err, StartsWith("Norvex x86_64-linux"));
  EXPECT_THAT(outcome.err,
              ContainsRegex("\n---\n\nThread [0-9]+: gave up waiting\n\nStack trace \\(most recent "
                            "call first\\):\n"));
  EXPECT_THAT(outcome.err, HasSubstr("report_crash_with_text"));
  EXPECT_THAT(outcome.err, HasSubstr(" in main"));
  EXPECT_THAT(outcome.err, Not(HasSubstr("Crash report")));
  const auto stored = reports();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_THAT(decompress(read_file(stored[0])), HasSubstr(": gave up waiting\n"));
}

TEST_F(ReportCrash, AFolderThatCannotBeMadeIsReported) {
  // The report folder's parent is a regular file.
  const TempDir data;
  const fs::path file = data.write("data", "");
  const Outcome outcome = run_program("report_helper", {}, {{"XDG_DATA_HOME", file.string()}});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_THAT(outcome.err, testing::EndsWith("\nCrash report could not be stored: Not a directory\n"));
}

TEST_F(ReportCrash, AFailedWriteIsReportedAndTheNextCrashIsStored) {
  const Outcome outcome = crash({"--file-limit", "64"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_THAT(outcome.err, HasSubstr("\nCrash report could not be stored: File too large\n"));
  EXPECT_TRUE(reports().empty()) << "neither the report nor a partial file";

  const Outcome again = crash({});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_THAT(again.err, Not(HasSubstr("Crash report upload")));
  EXPECT_EQ(reports().size(), 1u);
}

TEST_F(ReportCrash, WithoutADataFolderTheFailureIsShown) {
  const Outcome outcome =
      crash({}, {{"HOME", std::nullopt}, {"USERPROFILE", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_THAT(outcome.err, testing::EndsWith("\nCrash report upload threw: bad optional access\n"));
}

TEST_F(ReportCrash, AFailedContractPrintsTheMessageAndStoresNothing) {
  const Outcome outcome = crash({"--contract"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_THAT(outcome.err, StartsWith("Norvex x86_64-linux"));
  EXPECT_THAT(outcome.err, HasSubstr(" CPU "));
  EXPECT_THAT(
      outcome.err,
      ContainsRegex(
          "\n---\n\nThread [0-9]+: [^\n]*src/crash_reports/tests/programs/report_helper\\.cpp:[0-9]+:[0-9]+: "
          "int main\\(int, char\\*\\*\\):\n  Precondition failed: ready: not ready after 3 records\n"
          "\nStack trace \\(most recent call first\\):\n"));
  EXPECT_TRUE(reports().empty());
}

}  // namespace

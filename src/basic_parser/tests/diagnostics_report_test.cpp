#include "basic_parser/diagnostics_report.hpp"

#include <fmt/os.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "basic_parser/tests/store_fixture.hpp"

namespace norvex {
namespace {

using namespace std::chrono_literals;
using testing::new_test_document;

Diagnostic diagnostic(DiagnosticSeverity severity) {
  Diagnostic d;
  d.severity = severity;
  d.message = "m";
  return d;
}

void give_text(BasicDocument& document, std::size_t bytes) {
  document.set_text_document(make_text_document_st(
      TextDocumentData{document.url(), StringID("sysml"), std::pmr::string(bytes, 'x')}));
}

// Three documents: one with text, times and diagnostics, a second of the same semantic batch, and one
// that was neither timed nor given text.
ExecutionResult sample() {
  ExecutionResult result;
  auto a = new_test_document("file:///models/a%20b.sysml");
  give_text(*a, 1000);
  auto c = new_test_document("file:///c.sysml");
  give_text(*c, 300);
  auto d = new_test_document("file:///d%2B+.sysml");
  for (const auto& doc : {a, c, d}) result.documents.push_back(make_shared_document(*doc));

  result.diagnostics.resize(3);
  result.diagnostics[0].parser.push_back(diagnostic(DiagnosticSeverity::error));
  result.diagnostics[0].validation.push_back(diagnostic(DiagnosticSeverity::warning));
  result.diagnostics[2].sema.push_back(diagnostic(DiagnosticSeverity::hint));

  result.times = {{2000us, 500us, 250us, 5000us, 0us, 0}, {0us, 100us, 0us, 5000us, 1500us, 0}, {}};
  result.total_times = {3000us, 5000us, 2000us, 12346us};
  return result;
}

std::string table(const ExecutionResult& result, bool detailed) {
  fmt::memory_buffer out;
  write_diagnostics_table(out, result, detailed);
  return fmt::to_string(out);
}

std::string json(const ExecutionResult& result, bool detailed) {
  fmt::memory_buffer out;
  write_diagnostics_json(out, result, detailed);
  return fmt::to_string(out);
}

TEST(DiagnosticsTable, EmptyRun) {
  const ExecutionResult empty;
  EXPECT_EQ(table(empty, false),
            "Path | Diagnostics\n"
            "==================\n"
            "==================\n"
            "Total |           0\n");
  EXPECT_EQ(
      table(empty, true),
      "Path | Diagnostics | Parse, ms | Parse speed, B/ms | AST, ms | Index, ms | Sema, ms | Sema idx | "
      "Validate, ms\n" +
          std::string(109, '=') + "\n" + std::string(109, '=') +
          "\n"
          "Total |           0 |         - |                 - |       - |         - |        - |        1 |"
          "            -\n"
          "Real |           0 |         - |                 - |       - |         - |        - |        - |"
          "            -\n");
}

TEST(DiagnosticsTable, Documents) {
  const auto result = sample();
  EXPECT_EQ(table(result, false),
            "Path              | Diagnostics\n"
            "===============================\n"
            "/models/a b.sysml |           2\n"
            "/c.sysml          |           0\n"
            "/d++.sysml        |           1\n"
            "===============================\n"
            "Total             |           3\n");
  // Both documents of batch 0 took 5 ms; the batch counts once in the total.
  EXPECT_EQ(
      table(result, true),
      "Path              | Diagnostics | Parse, ms | Parse speed, B/ms | AST, ms | Index, ms | Sema, ms | "
      "Sema idx | Validate, ms\n" +
          std::string(122, '=') +
          "\n"
          "/models/a b.sysml |           2 |      2.00 |            500.00 |    0.50 |      0.25 |     5.00 |"
          "        0 |            -\n"
          "/c.sysml          |           0 |         - |                 - |    0.10 |         - |     5.00 |"
          "        0 |         1.50\n"
          "/d++.sysml        |           1 |         - |                 - |       - |         - |        - |"
          "        - |            -\n" +
          std::string(122, '=') +
          "\n"
          "Total             |           3 |      2.00 |            650.00 |    0.60 |      0.25 |     5.00 |"
          "        1 |         1.50\n"
          "Real              |           3 |         - |                 - |    3.00 |         - |     5.00 |"
          "        - |         2.00\n");
}

TEST(DiagnosticsJson, EmptyRun) {
  const ExecutionResult empty;
  EXPECT_EQ(json(empty, false),
            "{\n"
            "  \"documents\": [\n"
            "  ],\n"
            "  \"total\": {\n"
            "    \"diagnostics\": 0\n"
            "  }\n"
            "}\n");
}

TEST(DiagnosticsJson, Documents) {
  auto result = sample();
  result.documents.resize(2);
  EXPECT_EQ(json(result, false),
            "{\n"
            "  \"documents\": [\n"
            "    {\n"
            "      \"path\": \"/models/a b.sysml\",\n"
            "      \"diagnostics\": 2\n"
            "    },\n"
            "    {\n"
            "      \"path\": \"/c.sysml\",\n"
            "      \"diagnostics\": 0\n"
            "    }\n"
            "  ],\n"
            "  \"total\": {\n"
            "    \"diagnostics\": 2\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(json(result, true),
            "{\n"
            "  \"documents\": [\n"
            "    {\n"
            "      \"path\": \"/models/a b.sysml\",\n"
            "      \"diagnostics\": 2,\n"
            "      \"parse\": 2.00,\n"
            "      \"parse_speed\": 500.00,\n"
            "      \"ast\": 0.50,\n"
            "      \"index\": 0.25,\n"
            "      \"sema\": 5.00,\n"
            "      \"sema_idx\": 0,\n"
            "      \"validate\": null,\n"
            "      \"file_size\": 1000\n"
            "    },\n"
            "    {\n"
            "      \"path\": \"/c.sysml\",\n"
            "      \"diagnostics\": 0,\n"
            "      \"parse\": null,\n"
            "      \"parse_speed\": null,\n"
            "      \"ast\": 0.10,\n"
            "      \"index\": null,\n"
            "      \"sema\": 5.00,\n"
            "      \"sema_idx\": 0,\n"
            "      \"validate\": 1.50,\n"
            "      \"file_size\": 300\n"
            "    }\n"
            "  ],\n"
            "  \"total\": {\n"
            "    \"diagnostics\": 2,\n"
            "    \"parse\": 2.00,\n"
            "    \"parse_speed\": 650.00,\n"
            "    \"ast\": 0.60,\n"
            "    \"index\": 0.25,\n"
            "    \"sema\": 5.00,\n"
            "    \"sema_idx\": 1,\n"
            "    \"validate\": 1.50,\n"
            "    \"file_size\": 1300\n"
            "  },\n"
            "  \"real\": {\n"
            "    \"ast\": 3.00,\n"
            "    \"sema\": 5.00,\n"
            "    \"validate\": 2.00,\n"
            "    \"total\": 12.35\n"
            "  }\n"
            "}\n");
}

// Paths are JSON strings: quotes, backslashes and control characters escaped, bytes that are not UTF-8
// replaced, so the report always parses.
TEST(DiagnosticsJson, PathsAreEscaped) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"file:///q%22%5C.sysml", R"("/q\"\\.sysml")"},
      {"file:///tab%09nl%0A.sysml", R"("/tab\tnl\n.sysml")"},
      {"file:///c%01%7F.sysml", R"("/c\u0001\u007f.sysml")"},
      {"file:///%C3%BC%E2%82%AC.sysml", "\"/\xC3\xBC\xE2\x82\xAC.sysml\""},
      {"file:///bad%FF%C3.sysml", R"("/bad\ufffd\ufffd.sysml")"},
  };
  for (const auto& [url, expected] : cases) {
    ExecutionResult result;
    auto doc = new_test_document(url);
    result.documents.push_back(make_shared_document(*doc));
    result.diagnostics.resize(1);
    result.times.resize(1);
    const auto text = json(result, false);
    EXPECT_NE(text.find(fmt::format("\"path\": {},", expected)), std::string::npos) << url << "\n" << text;
  }
}

TEST(DiagnosticsReport, MissingEntriesAreOutOfRange) {
  auto result = sample();
  result.times.pop_back();
  EXPECT_THROW(table(result, false), std::out_of_range);
  result = sample();
  result.diagnostics.pop_back();
  EXPECT_THROW(json(result, false), std::out_of_range);
}

TEST(ExecutionReport, FailureLevels) {
  ExecutionResult result;
  result.diagnostics.resize(2);
  result.diagnostics[1].sema.push_back(diagnostic(DiagnosticSeverity::warning));
  const std::pair<std::uint8_t, bool> cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {255, false}};
  for (const auto& [level, fails] : cases) {
    EXPECT_EQ(result.report({.fail_level = level, .quiet = true}), fails) << int(level);
  }
  EXPECT_FALSE(ExecutionResult{}.report({.quiet = true}));
}

TEST(ExecutionReport, WritesWhereAsked) {
  auto result = sample();
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(result.report({.print = true}));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), table(result, false));

  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(result.report({.quiet = true, .print = true}));
  EXPECT_TRUE(result.report({.print = false}));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  const auto path = std::filesystem::temp_directory_path() / fmt::format("norvex-report-{}.json", ::getpid());
  {
    std::ofstream stale(path);
    stale << std::string(100000, 'x');
  }
  EXPECT_TRUE(result.report({.output = path.string(), .json = true, .detailed = true}));
  std::ifstream in(path);
  std::stringstream written;
  written << in.rdbuf();
  EXPECT_EQ(written.str(), json(result, true));
  std::filesystem::remove(path);

  EXPECT_THROW(result.report({.output = "/nonexistent-dir/report.txt"}), std::system_error);
}

TEST(ExecutionReport, RethrowsTheRunsExceptionBeforeWriting) {
  auto result = sample();
  result.exception = std::make_exception_ptr(std::runtime_error("worker failed"));
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(result.report({}), std::runtime_error);
  EXPECT_THROW(result.report({.quiet = true}), std::runtime_error);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(DiagnosticResultsChecks, PassedAndBool) {
  DiagnosticResults results;
  EXPECT_TRUE(results.passed());
  EXPECT_TRUE(results.passed(true));
  EXPECT_TRUE(static_cast<bool>(results));
  EXPECT_TRUE(results.empty());
  results.validation.push_back(diagnostic(DiagnosticSeverity::information));
  results.sema.push_back(diagnostic(DiagnosticSeverity::warning));
  EXPECT_TRUE(results.passed());
  EXPECT_FALSE(results.passed(true));
  EXPECT_TRUE(static_cast<bool>(results));
  results.parser.push_back(diagnostic(DiagnosticSeverity::error));
  EXPECT_FALSE(results.passed());
  EXPECT_FALSE(static_cast<bool>(results));
  EXPECT_EQ(results.size(), 3u);
}

}  // namespace
}  // namespace norvex

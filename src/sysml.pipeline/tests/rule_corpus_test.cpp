// The rule corpus: small KerML and SysML models, each holding the diagnostics it must give, built with the
// standard library in one pipeline run (linking, semantic analysis and the language's validation rules).
//
// The files live in src/sysml.validation/tests/corpus. Expectations are line notes of the form
//   //! <severity> <code> <line>:<column> <message>
//   //!   related [<file name>:]<line>:<column> <message>
// (line and column 1-based, column in bytes, at the start of the diagnostic's range; a related entry
// without a file name points into the same file). Each file must give exactly its expected diagnostics, of
// every stage, in any order; a file without expectations must give none.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "basic_parser/document_graph.hpp"
#include "basic_parser/executor.hpp"
#include "shared_models.hpp"
#include "sysml.pipeline/make_pipeline.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path corpus_root =
    std::filesystem::path(NORVEX_SOURCE_DIR) / "src" / "sysml.validation" / "tests" / "corpus";

std::vector<std::filesystem::path> corpus_files() {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::exists(corpus_root)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(corpus_root)) {
    const auto extension = entry.path().extension();
    if (entry.is_regular_file() && (extension == ".kerml" || extension == ".sysml"))
      files.push_back(entry.path());
  }
  std::ranges::sort(files);
  return files;
}

std::string_view severity_name(DiagnosticSeverity severity) {
  switch (severity) {
    case DiagnosticSeverity::error:
      return "error";
    case DiagnosticSeverity::warning:
      return "warning";
    case DiagnosticSeverity::information:
      return "information";
    case DiagnosticSeverity::hint:
      return "hint";
  }
  return "unknown";
}

std::string file_name_of(const boost::urls::url& url) {
  const std::string path(url.path());
  return path.substr(path.rfind('/') + 1);
}

// One diagnostic with its related entries, in the notation of the expectations.
std::string describe(const Diagnostic& diagnostic, const std::string& own_file) {
  std::string out = fmt::format("{} {} {}:{} {}", severity_name(diagnostic.severity),
                                diagnostic.code ? std::string(code_text(*diagnostic.code)) : std::string("-"),
                                diagnostic.segment.range.start.line + 1,
                                diagnostic.segment.range.start.character + 1, diagnostic.message);
  for (const DiagnosticRelatedInformation& related : diagnostic.related_information) {
    const std::string file = file_name_of(related.uri);
    out += fmt::format("\n  related {}{}:{} {}", file == own_file ? std::string() : file + ":",
                       related.segment.range.start.line + 1, related.segment.range.start.character + 1,
                       related.message);
  }
  return out;
}

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// The expectations of a file, each in the notation of `describe`.
std::vector<std::string> expectations(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find("//!");
    if (at == std::string::npos) continue;
    const std::string entry = trim(std::string_view(line).substr(at + 3));
    if (entry.starts_with("related ")) {
      if (out.empty()) {
        out.push_back("(related entry before any diagnostic) " + entry);
      } else {
        out.back() += "\n  " + entry;
      }
    } else if (!entry.empty()) {
      out.push_back(entry);
    }
  }
  std::ranges::sort(out);
  return out;
}

struct CorpusRun {
  std::map<std::string, std::vector<std::string>> actual;
  std::map<std::string, std::string> texts;
  std::string failure;
};

// The library and every corpus file in one run, once per process.
const CorpusRun& corpus_run() {
  static const CorpusRun run = [] {
    CorpusRun out;
    const std::filesystem::path shared = NORVEX_SHARED_DATA;
    auto documents = testing::model_documents(shared / "sysml.library", DocumentTier::StandardLibrary);
    const std::size_t library = documents.size();
    for (const auto& path : corpus_files()) {
      std::string text = testing::read_text(path);
      documents.push_back(testing::model_document(path, text, DocumentTier::Project));
      out.texts[path.filename().string()] = std::move(text);
    }
    auto handles = testing::handles_of(documents);
    auto schedule = make_pipeline()->schedule({handles, {}, {}, {}, std::make_shared<DocumentGraph>()}, {});
    if (!schedule) {
      out.failure = "no schedule";
      return out;
    }
    Executor executor(4);
    auto future = executor.run(std::move(*schedule), {});
    if (future.wait_for(600s) != std::future_status::ready) {
      out.failure = "the run did not end";
      return out;
    }
    ExecutionResult result = future.get();
    if (result.exception) out.failure = "the run threw";
    for (std::size_t i = 0; i < result.documents.size(); ++i) {
      const BasicDocument& document = *result.documents[i].unsafe_get();
      const std::string file = file_name_of(document.url());
      if (document.document_tier() != DocumentTier::Project) continue;
      auto& lines = out.actual[file];
      const DiagnosticResults& diagnostics = result.diagnostics[i];
      for (const auto* list : {&diagnostics.parser, &diagnostics.sema, &diagnostics.validation})
        for (const Diagnostic& diagnostic : *list) lines.push_back(describe(diagnostic, file));
      std::ranges::sort(lines);
    }
    (void)library;
    testing::untie(documents);
    return out;
  }();
  return run;
}

// One run for the whole corpus (building the library is most of its cost); each file is checked apart.
TEST(RuleCorpus, EveryFileGivesExactlyItsExpectedDiagnostics) {
  const CorpusRun& run = corpus_run();
  ASSERT_TRUE(run.failure.empty()) << run.failure;
  ASSERT_FALSE(run.texts.empty()) << "no corpus files in " << corpus_root;
  for (const auto& [file, text] : run.texts) {
    const auto expected = expectations(text);
    const auto found = run.actual.find(file);
    const std::vector<std::string> actual =
        found != run.actual.end() ? found->second : std::vector<std::string>{};
    EXPECT_EQ(actual, expected) << "diagnostics of " << file << ":\n"
                                << fmt::format("{}", fmt::join(actual, "\n")) << "\nexpected:\n"
                                << fmt::format("{}", fmt::join(expected, "\n"));
  }
}

// The notation of the expectations: related entries join the diagnostic above them.
TEST(RuleCorpusNotation, RelatedEntriesFollowTheirDiagnostic) {
  const std::string text =
      "package P;\n"
      "//! error some-code 1:1 First message\n"
      "//!   related 2:3 A note\n"
      "//!   related Other.sysml:4:5 Another note\n"
      "//! warning other-code 3:2 Second message\n";
  const std::vector<std::string> expected{
      "error some-code 1:1 First message\n  related 2:3 A note\n  related Other.sysml:4:5 Another note",
      "warning other-code 3:2 Second message"};
  EXPECT_EQ(expectations(text), expected);
  EXPECT_TRUE(expectations("package P;\n// a plain note\n").empty());
}

}  // namespace
}  // namespace norvex::sysml

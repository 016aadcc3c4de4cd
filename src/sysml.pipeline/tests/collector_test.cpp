// The document collector over built model documents that refer to each other: a dense graph of imports
// held through its top package, and the standard library held from outside, each collected again and
// again on the calling thread and on an executor.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "basic_parser/documents_gc.hpp"
#include "basic_parser/executor.hpp"
#include "shared_models.hpp"
#include "sysml.pipeline/make_pipeline.hpp"
#include "testing/build_paths.hpp"

namespace norvex {

void PrintTo(const GCStats& stats, std::ostream* os) {
  *os << fmt::format("{{{} reachable, {} unreachable, {} collected}}", stats.reachable, stats.unreachable,
                     stats.collected);
}

}  // namespace norvex

namespace norvex::sysml {
namespace {

using testing::handles_of;
using testing::model_document;

constexpr int collections = 50;

// Builds the documents up to linking. The pipeline, its index and the run's result are gone afterwards,
// so that the documents are held only by the caller and by each other.
void build(const std::vector<Ref<SysMLDocument>>& documents) {
  auto handles = handles_of(documents);
  ScheduleOptions options;
  options.validation_timing = ValidationTiming::Never;
  auto schedule = make_pipeline()->schedule({handles, {}, {}, {}, {}}, options);
  ASSERT_TRUE(schedule);
  ExecutionResult result = Executor(2).run(std::move(*schedule), {}).get();
  ASSERT_FALSE(result.exception);
  for (const DiagnosticResults& diagnostics : result.diagnostics) EXPECT_TRUE(diagnostics.sema.empty());
}

class ModelCollector : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) gc.set_executor(Executor(3));
  }
  void track(const std::vector<Ref<SysMLDocument>>& documents) {
    for (const auto& document : documents) ASSERT_TRUE(gc.track(make_shared_document(*document)));
  }
  // Every collection finds all `n` documents reachable and resets none of them.
  void collect_repeatedly(std::uint64_t n) {
    for (int round = 0; round < collections; ++round) ASSERT_EQ(gc.collect(), (GCStats{n, 0, 0})) << round;
  }

  DocumentsGC gc;
};

INSTANTIATE_TEST_SUITE_P(Forms, ModelCollector, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TaskGraph" : "SingleThread"; });

// Package P<k> imports every package below it; only the top package is held.
TEST_P(ModelCollector, ADenseImportGraphBelowAHeldDocumentStaysWhole) {
  constexpr int n = 120;
  std::vector<Ref<SysMLDocument>> documents;
  for (int k = 0; k < n; ++k) {
    std::string text = fmt::format("package P{} {{", k);
    for (int j = 0; j < k; ++j) text += fmt::format(" private import P{}::*;", j);
    text += " }\n";
    documents.push_back(model_document(fmt::format("/dag/p{}.sysml", k), text, DocumentTier::Project));
  }
  build(documents);
  track(documents);
  std::vector<std::size_t> exports;
  for (const auto& document : documents) exports.push_back(document->exported_names().size());
  Ref<SysMLDocument> top = documents.back();
  std::vector<SysMLDocument*> all;
  for (const auto& document : documents) all.push_back(document.get());
  documents.clear();

  collect_repeatedly(n);
  for (int k = 0; k < n; ++k) EXPECT_EQ(all[k]->exported_names().size(), exports[k]) << k;
  top = nullptr;
  EXPECT_EQ(gc.collect(), (GCStats{0, n, n}));
}

TEST_P(ModelCollector, TheLibraryHeldFromOutsideStaysWhole) {
  auto documents = testing::model_documents(std::filesystem::path(NORVEX_SHARED_DATA) / "sysml.library",
                                            DocumentTier::StandardLibrary);
  ASSERT_GT(documents.size(), 90u);
  build(documents);
  track(documents);
  collect_repeatedly(documents.size());
  for (const auto& document : documents) EXPECT_FALSE(document->exported_names().empty());
  const std::uint64_t n = documents.size();
  documents.clear();
  EXPECT_EQ(gc.collect(), (GCStats{0, n, n}));
}

}  // namespace
}  // namespace norvex::sysml

// Linking the whole standard library: `link_references` over every reference of its documents, resolved
// against the library's static index. The documents are built once; between runs, untimed, every applied
// element is put back to its placeholder and the references return to not attempted.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "basic_parser/static_index.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.model/reference_application.hpp"
#include "sysml.stdlib/cached.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml {
namespace {

void BM_LinkStandardLibrary(benchmark::State& state) {
  DiagnosticList syntax;
  const auto directory = std::filesystem::path(NORVEX_SHARED_DATA) / "sysml.library";
  auto index = std::make_shared<StaticIndex>();
  std::vector<Ref<SysMLDocument>> documents;
  for (const auto& path : testing::model_files(directory)) {
    documents.push_back(testing::load_document(path, DocumentTier::StandardLibrary, syntax));
    index->insert(*documents.back());
  }
  auto cache = std::make_shared<stdlib::Cached>(*index);
  Linker linker(index, cache);
  const LinkReporter quiet{};
  std::size_t references = 0;
  for (const auto& document : documents) references += document->reference_count();

  for (auto _ : state) {
    state.PauseTiming();
    // Puts every applied element back to its placeholder, so that the next run applies afresh.
    for (const auto& document : documents) {
      for (const Reference& reference : document->parse_result()->references)
        if (BasicAstNode* target = reference.target())
          (void)reset_reference_to(static_cast<Element&>(*reference.scope).cast<Relationship>(),
                                   static_cast<Element&>(*target));
      linker.unlink_references(*document);
    }
    for (bool busy = true; busy;) {
      busy = false;
      for (const auto& document : documents) busy |= document->messages().drain() != 0;
    }
    state.ResumeTiming();
    for (const auto& document : documents) linker.link_references(quiet, *document, {});
  }
  state.counters["references"] = static_cast<double>(references);
  state.counters["references/s"] =
      benchmark::Counter(static_cast<double>(references), benchmark::Counter::kIsIterationInvariantRate);
  index->clear();
  testing::untie(documents);
}
BENCHMARK(BM_LinkStandardLibrary)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvex::sysml

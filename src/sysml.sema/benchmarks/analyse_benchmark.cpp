// The whole standard library on one thread: parse and build (with the export collection), then one
// analysis of all its documents as one batch (result typing included), timed apart, and the post
// transformations of its expressions alone. The analysis is timed on freshly built
// documents each run, invalidated and settled untimed between runs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "basic_parser/static_index.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.sema/post_transform.hpp"
#include "sysml.sema/reset.hpp"
#include "sysml.sema/worker.hpp"
#include "sysml.stdlib/cached.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml {
namespace {

const std::filesystem::path& library_directory() {
  static const auto directory = std::filesystem::path(NORVEX_SHARED_DATA) / "sysml.library";
  return directory;
}

void BM_BuildStandardLibrary(benchmark::State& state) {
  DiagnosticList syntax;
  for (auto _ : state) {
    auto documents = testing::load_documents(library_directory(), DocumentTier::StandardLibrary, syntax);
    benchmark::DoNotOptimize(documents.data());
    state.PauseTiming();
    testing::untie(documents);
    documents.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildStandardLibrary)->Unit(benchmark::kMillisecond);

// The library built and indexed, with its cache and a linker, ready to be analysed as one batch.
struct BuiltLibrary {
  DiagnosticList syntax;
  std::vector<Ref<SysMLDocument>> documents =
      testing::load_documents(library_directory(), DocumentTier::StandardLibrary, syntax);
  std::shared_ptr<StaticIndex> index = [this] {
    auto built = std::make_shared<StaticIndex>();
    for (const auto& document : documents) built->insert(*document);
    return built;
  }();
  std::shared_ptr<stdlib::Cached> cache = std::make_shared<stdlib::Cached>(*index);
  Linker linker{index, cache};
  std::vector<Ref<BasicDocument>> batch{documents.begin(), documents.end()};
  ResolveContext context{&linker, cache.get(), SemaReporter::discard()};

  ~BuiltLibrary() {
    index->clear();
    testing::untie(documents);
  }
};

void BM_AnalyseStandardLibrary(benchmark::State& state) {
  BuiltLibrary library;
  AstWorker worker;
  std::size_t references = 0;
  for (const auto& document : library.documents) references += document->reference_count();

  for (auto _ : state) {
    worker.resolve(library.context, library.batch);
    state.PauseTiming();
    for (const auto& document : library.documents)
      sema::invalidate_document(*document, [](Relationship&, const UnexpectedDifferentReference&) {});
    testing::settle(library.documents);
    state.ResumeTiming();
  }
  state.counters["references"] = static_cast<double>(references);
}
BENCHMARK(BM_AnalyseStandardLibrary)->Unit(benchmark::kMillisecond);

// The post transformations of every expression of the analysed library again: the cost of result typing
// and evaluability alone, next to the whole analysis above.
void BM_PostTransformLibraryExpressions(benchmark::State& state) {
  BuiltLibrary library;
  AstWorker().resolve(library.context, library.batch);
  std::vector<Element*> expressions;
  for (const auto& document : library.documents)
    for (std::size_t id = 0; id < metaclass_count; ++id)
      for (Element* element : document->elements_of_type(static_cast<Types>(id)))
        if (element->is(Types::Expression)) expressions.push_back(element);
  sema::SemaContext context;
  context.cache = library.cache.get();
  for (auto _ : state)
    for (Element* expression : expressions) sema::post_transform(*expression, context);
  state.counters["expressions"] = static_cast<double>(expressions.size());
}
BENCHMARK(BM_PostTransformLibraryExpressions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvex::sysml

// The whole standard library on one thread: parse and build (with the export collection), then one
// analysis of all its documents as one batch (result typing included), timed apart, and the post
// transformations of its expressions alone. The analysis is timed on freshly built
// documents each run, invalidated and settled untimed between runs. Then the analysis of the long
// feature chain against the analysed library at four sizes, with the growth per doubling of its length,
// for a chain that resolves and for one whose first link names nothing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "basic_parser/static_index.hpp"
#include "languageserver.documents/text_document.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.model/document_factories.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.parser/document_builder.hpp"
#include "sysml.sema/post_transform.hpp"
#include "sysml.sema/reset.hpp"
#include "sysml.sema/tests/analysed_library.hpp"
#include "sysml.sema/worker.hpp"
#include "sysml.stdlib/cached.hpp"
#include "testing/build_paths.hpp"
#include "testing/feature_chain.hpp"
#include "testing/growth.hpp"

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

// A document of the text, parsed and built, not yet analysed.
Ref<SysMLDocument> built_document(const std::string& text) {
  DocumentOptions options;
  options.language = sysml_language_id();
  options.reference_tracking = ReferenceTracking::Untracked;
  Ref<SysMLDocument> document = make_document_st(std::move(options));
  document->set_text_document(make_text_document_st(
      TextDocumentData{boost::urls::url{}, sysml_language_id(), std::pmr::string(text), 0, nullptr}));
  DiagnosticList syntax;
  build_model(Ref<BasicDocument>(document), false, BuildOptions{syntax.reporter(), false});
  document->set_build_state(BuildState::Parsed);
  return document;
}

// The analysis of the long feature chain at 12.5, 25, 50 and 100 KB: a linear analysis grows by about 2
// per doubling. Each size keeps its fastest run; `diagnostics` counts the reports of the largest.
void BM_AnalyseFeatureChain(benchmark::State& state, std::string_view head) {
  auto& lib = testing::analysed_library();
  const auto& sizes = norvex::testing::feature_chain_sizes;
  norvex::testing::DoublingTimes times(std::size(sizes));
  std::size_t diagnostics = 0;
  for (auto _ : state) {
    double total = 0;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      const Ref<SysMLDocument> document = built_document(norvex::testing::feature_chain(sizes[i], head));
      Linker linker(lib.index, lib.cache);
      std::size_t reports = 0;
      const SemaReporter count{&reports, [](void* data, std::uint32_t, DiagnosticArgs&, fmt::string_view,
                                            fmt::format_args) { ++*static_cast<std::size_t*>(data); }};
      const Ref<BasicDocument> batch[] = {Ref<BasicDocument>(document)};
      AstWorker worker;
      const double start = norvex::testing::thread_seconds();
      worker.resolve({&linker, lib.cache.get(), count}, batch);
      const double elapsed = norvex::testing::thread_seconds() - start;
      times.record(i, elapsed);
      total += elapsed;
      diagnostics = reports;
      testing::untie({document}, lib.documents);
    }
    state.SetIterationTime(total);
  }
  norvex::testing::write_growth_counters(state.counters, sizes, times);
  state.counters["diagnostics_100k"] = static_cast<double>(diagnostics);
}
BENCHMARK_CAPTURE(BM_AnalyseFeatureChain, Resolved, std::string_view("y"))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_AnalyseFeatureChain, Unresolved, std::string_view("nowhere"))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

}  // namespace
}  // namespace norvex::sysml

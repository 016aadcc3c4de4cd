// Linking the whole standard library: `link_references` over every reference of its documents, resolved
// against the library's static index. The documents are built once; between runs, untimed, every applied
// element is put back to its placeholder and the references return to not attempted. And linking one
// part definition of n attributes typed by `ScalarValues::Integer` against the library: every lookup of
// `ScalarValues` passes through the part definition, so the time per doubling of n shows whether a
// lookup through a namespace grows with its members.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.model/reference_application.hpp"
#include "sysml.stdlib/cached.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml {
namespace {

// Puts every applied element of the documents back to its placeholder and their references back to not
// attempted, so that the next run links afresh.
void unlink_all(Linker& linker, const std::vector<Ref<SysMLDocument>>& documents) {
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
}

// The library's documents, built and indexed but not linked.
struct IndexedLibrary {
  DiagnosticList syntax;
  std::shared_ptr<StaticIndex> index = std::make_shared<StaticIndex>();
  std::vector<Ref<SysMLDocument>> documents;
  std::shared_ptr<stdlib::Cached> cache;

  IndexedLibrary() {
    const auto directory = std::filesystem::path(NORVEX_SHARED_DATA) / "sysml.library";
    for (const auto& path : testing::model_files(directory)) {
      documents.push_back(testing::load_document(path, DocumentTier::StandardLibrary, syntax));
      index->insert(*documents.back());
    }
    cache = std::make_shared<stdlib::Cached>(*index);
  }
  ~IndexedLibrary() {
    index->clear();
    testing::untie(documents);
  }
};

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
    unlink_all(linker, documents);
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

// Argument: the number of attributes of the part definition.
void BM_LinkLargeNamespace(benchmark::State& state) {
  static IndexedLibrary library;
  const auto n = static_cast<std::size_t>(state.range(0));
  std::string text = "package Big {\n  part def P {\n";
  for (std::size_t i = 0; i < n; ++i) text += fmt::format("    attribute a{} : ScalarValues::Integer;\n", i);
  text += "  }\n}\n";
  DiagnosticList syntax;
  std::vector<Ref<SysMLDocument>> big{testing::build_text_document(boost::urls::url("file:///big.sysml"),
                                                                   text, DocumentTier::Project,
                                                                   ReferenceTracking::Records, syntax)};
  Linker linker(library.index, library.cache);
  std::size_t failed = 0;
  const LinkReporter count{&failed, [](void* data, ReferenceID, DiagnosticArgs&, fmt::string_view,
                                       fmt::format_args) { ++*static_cast<std::size_t*>(data); }};
  for (auto _ : state) {
    state.PauseTiming();
    unlink_all(linker, big);
    state.ResumeTiming();
    linker.link_references(count, *big.front(), {});
  }
  if (failed != 0 || !syntax.diagnostics().empty()) state.SkipWithError("a reference did not resolve");
  state.counters["references/s"] = benchmark::Counter(static_cast<double>(big.front()->reference_count()),
                                                      benchmark::Counter::kIsIterationInvariantRate);
  unlink_all(linker, big);
  testing::untie(big, library.documents);
}
BENCHMARK(BM_LinkLargeNamespace)
    ->ArgName("members")
    ->Arg(3125)
    ->Arg(6250)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace norvex::sysml

// The standard library built into models on one thread (parse, walk, elements, references), next to
// the parse of the same files alone and to the build of documents parsed beforehand; and the build of
// the long feature chain at four sizes, with the growth per doubling of its length.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basic_parser/tests/walk_helpers.hpp"
#include "sysml.model/document.hpp"
#include "sysml.parser/document_builder.hpp"
#include "sysml.parser/model_builder.hpp"
#include "testing/build_paths.hpp"
#include "testing/feature_chain.hpp"
#include "testing/growth.hpp"

namespace fs = std::filesystem;

namespace {

struct LibraryFile {
  bool kerml;
  std::string text;
};

const std::vector<LibraryFile>& library() {
  static const std::vector<LibraryFile> files = [] {
    const std::string root = (fs::path(NORVEX_SHARED_DATA) / "sysml.library").string();
    std::vector<LibraryFile> out;
    for (const auto& path : norvex::testing::corpus_files()) {
      if (path.string().starts_with(root))
        out.push_back({path.extension() == ".kerml", norvex::testing::read_text(path)});
    }
    return out;
  }();
  return files;
}

std::int64_t library_bytes() {
  std::int64_t bytes = 0;
  for (const auto& file : library()) bytes += static_cast<std::int64_t>(file.text.size());
  return bytes;
}

norvex::Ref<norvex::SysMLDocument> library_document(const LibraryFile& file) {
  const norvex::StringID& language =
      file.kerml ? norvex::sysml::kerml_language_id() : norvex::sysml::sysml_language_id();
  norvex::DocumentOptions options;
  options.language = language;
  options.reference_tracking = norvex::ReferenceTracking::Untracked;
  auto document = norvex::make_document_st(std::move(options));
  document->set_text_document(norvex::make_text_document_st(
      norvex::TextDocumentData{boost::urls::url(), language, std::pmr::string(file.text), 0, nullptr}));
  return document;
}

void parse_library(benchmark::State& state) {
  tree_sitter::Parser kerml;
  tree_sitter::Parser sysml;
  kerml.set_language(norvex::sysml::ModelBuilder::kerml_language().language());
  sysml.set_language(norvex::sysml::ModelBuilder::sysml_language().language());
  for (auto _ : state) {
    for (const auto& file : library()) {
      auto tree = (file.kerml ? kerml : sysml).parse_string(file.text);
      benchmark::DoNotOptimize(tree);
    }
  }
  state.SetBytesProcessed(state.iterations() * library_bytes());
  state.counters["files"] = static_cast<double>(library().size());
}

// Diagnostics are dropped unformatted: the library builds without any.
const norvex::BuildOptions quiet{
    norvex::DiagnosticReporter{nullptr, [](void*, const norvex::DiagnosticContext&, norvex::DiagnosticArgs&,
                                           fmt::string_view, fmt::format_args) {}},
    false};

// What create_document costs for the whole library: text document, parse, walk and model.
void build_library(benchmark::State& state) {
  std::size_t elements = 0;
  for (auto _ : state) {
    std::vector<norvex::basic_shared_document_t> documents;
    documents.reserve(library().size());
    for (const auto& file : library())
      documents.push_back(norvex::sysml::create_document(file.text, file.kerml, false, quiet));
    state.PauseTiming();
    elements = 0;
    for (auto& handle : documents) {
      auto& document = static_cast<norvex::SysMLDocument&>(*handle.unsafe_get());
      for (auto it = document.elements_with_subtypes(norvex::sysml::Types::Element).begin();
           it != std::default_sentinel; ++it)
        ++elements;
    }
    documents.clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * library_bytes());
  state.counters["elements"] = static_cast<double>(elements);
}

// The walk alone: every document holds the parse of its text, which the build reuses.
void walk_library(benchmark::State& state) {
  norvex::sysml::ModelBuilder kerml(true);
  norvex::sysml::ModelBuilder sysml(false);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<norvex::Ref<norvex::SysMLDocument>> documents;
    for (const auto& file : library()) {
      documents.push_back(library_document(file));
      norvex::sysml::ModelBuilder::parse_document(*documents.back(), file.kerml);
    }
    state.ResumeTiming();
    for (std::size_t i = 0; i < documents.size(); ++i) {
      auto& builder = library()[i].kerml ? kerml : sysml;
      auto finalizer = builder.build(documents[i], nullptr, quiet);
      builder.build_tree();
    }
    state.PauseTiming();
    documents.clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * library_bytes());
}

// The build (parse and walk) of the long feature chain at 12.5, 25, 50 and 100 KB: a linear build grows
// by about 2 per doubling. Each size keeps its fastest build.
void build_feature_chain(benchmark::State& state) {
  const auto& sizes = norvex::testing::feature_chain_sizes;
  std::vector<std::string> texts;
  for (const std::size_t size : sizes) texts.push_back(norvex::testing::feature_chain(size));
  norvex::testing::DoublingTimes times(std::size(sizes));
  for (auto _ : state) {
    double total = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const double start = norvex::testing::thread_seconds();
      auto document = norvex::sysml::create_document(texts[i], false, false, quiet);
      const double elapsed = norvex::testing::thread_seconds() - start;
      benchmark::DoNotOptimize(document);
      times.record(i, elapsed);
      total += elapsed;
    }
    state.SetIterationTime(total);
  }
  norvex::testing::write_growth_counters(state.counters, sizes, times);
}

}  // namespace

BENCHMARK(parse_library)->Unit(benchmark::kMillisecond);
BENCHMARK(build_feature_chain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(build_library)->Unit(benchmark::kMillisecond);
BENCHMARK(walk_library)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

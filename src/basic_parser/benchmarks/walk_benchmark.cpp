// The standard library walked by the source-file builder (with the test language builder: a plain node
// per item, every child visited, references recorded), next to the parse of the same files.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "basic_parser/tests/walk_helpers.hpp"
#include "testing/build_paths.hpp"

namespace fs = std::filesystem;

namespace {

struct LibraryFile {
  bool kerml;
  std::string text;
};

const std::vector<LibraryFile>& library() {
  static const std::vector<LibraryFile> files = [] {
    std::vector<fs::path> paths;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(NORVEX_SHARED_DATA) / "sysml.library")) {
      const auto extension = entry.path().extension();
      if (entry.is_regular_file() && (extension == ".kerml" || extension == ".sysml"))
        paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<LibraryFile> out;
    for (const auto& path : paths)
      out.push_back({path.extension() == ".kerml", norvex::testing::read_text(path)});
    return out;
  }();
  return files;
}

std::int64_t library_bytes() {
  std::int64_t bytes = 0;
  for (const auto& file : library()) bytes += static_cast<std::int64_t>(file.text.size());
  return bytes;
}

void parse_library(benchmark::State& state) {
  tree_sitter::Parser kerml;
  tree_sitter::Parser sysml;
  kerml.set_language(norvex::testing::kerml_data().language());
  sysml.set_language(norvex::testing::sysml_data().language());
  for (auto _ : state) {
    for (const auto& file : library()) {
      auto tree = (file.kerml ? kerml : sysml).parse_string(file.text);
      benchmark::DoNotOptimize(tree);
    }
  }
  state.SetBytesProcessed(state.iterations() * library_bytes());
  state.counters["files"] = static_cast<double>(library().size());
}

// Parse and walk: what a build of the library costs.
void build_library(benchmark::State& state) {
  norvex::SourceFileBuilder kerml(norvex::testing::kerml_data());
  norvex::SourceFileBuilder sysml(norvex::testing::sysml_data());
  for (auto _ : state) {
    for (const auto& file : library()) {
      state.PauseTiming();
      const auto document = norvex::testing::make_walk_document(file.text, file.kerml ? "kerml" : "sysml");
      state.ResumeTiming();
      benchmark::DoNotOptimize(norvex::testing::walk(file.kerml ? kerml : sysml, document, true));
    }
  }
  state.SetBytesProcessed(state.iterations() * library_bytes());
}

// The walk alone: each document is parsed beforehand, so the build reuses the parse.
void walk_library(benchmark::State& state) {
  norvex::SourceFileBuilder kerml(norvex::testing::kerml_data());
  norvex::SourceFileBuilder sysml(norvex::testing::sysml_data());
  tree_sitter::Parser kerml_parser;
  tree_sitter::Parser sysml_parser;
  kerml_parser.set_language(norvex::testing::kerml_data().language());
  sysml_parser.set_language(norvex::testing::sysml_data().language());
  for (auto _ : state) {
    for (const auto& file : library()) {
      state.PauseTiming();
      const auto document = norvex::testing::make_walk_document(file.text, file.kerml ? "kerml" : "sysml");
      norvex::SourceFileBuilder::parse(*document, file.kerml ? kerml_parser : sysml_parser);
      state.ResumeTiming();
      benchmark::DoNotOptimize(norvex::testing::walk(file.kerml ? kerml : sysml, document, true));
    }
  }
  state.SetBytesProcessed(state.iterations() * library_bytes());
}

}  // namespace

BENCHMARK(parse_library)->Unit(benchmark::kMillisecond);
BENCHMARK(build_library)->Unit(benchmark::kMillisecond);
BENCHMARK(walk_library)->Unit(benchmark::kMillisecond);

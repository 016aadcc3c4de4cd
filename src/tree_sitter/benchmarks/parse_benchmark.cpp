#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tree_sitter/languages.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace fs = std::filesystem;

namespace {

// The standard library's files with the given extension, in path order.
std::vector<std::string> library_texts(std::string_view extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(NORVEX_SHARED_DATA) / "sysml.library"))
    if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const auto& file : files) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    out.push_back(text.str());
  }
  return out;
}

// Parses every file of the standard library in one language on one thread with one reused parser.
void parse_library(benchmark::State& state, std::string_view extension, const TSLanguage* language) {
  const auto texts = library_texts(extension);
  std::size_t bytes = 0;
  for (const auto& text : texts) bytes += text.size();
  tree_sitter::Parser parser;
  parser.set_language(tree_sitter::LanguageRef(language));
  for (auto _ : state) {
    for (const auto& text : texts) {
      auto tree = parser.parse_string(text);
      benchmark::DoNotOptimize(tree);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["files"] = static_cast<double>(texts.size());
}

void ParseKermlStandardLibrary(benchmark::State& state) {
  parse_library(state, ".kerml", tree_sitter_kerml());
}
void ParseSysmlStandardLibrary(benchmark::State& state) {
  parse_library(state, ".sysml", tree_sitter_sysml());
}
BENCHMARK(ParseKermlStandardLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseSysmlStandardLibrary)->Unit(benchmark::kMillisecond);

}  // namespace

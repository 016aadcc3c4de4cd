#include "tree_sitter/languages.hpp"
#include "tree_sitter/tree_sitter.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The SysML files of the standard library, read once.
const std::vector<std::string> &sysml_library_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(fs::path(NORVEX_SHARED_DATA) / "sysml.library"))
      if (entry.is_regular_file() && entry.path().extension() == ".sysml") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> out;
    for (const auto &file : files) {
      std::ifstream stream(file, std::ios::binary);
      std::ostringstream text;
      text << stream.rdbuf();
      out.push_back(text.str());
    }
    return out;
  }();
  return texts;
}

// Parses every SysML file of the standard library on one thread with one reused parser.
void ParseSysmlStandardLibrary(benchmark::State &state) {
  const auto &texts = sysml_library_texts();
  std::size_t bytes = 0;
  for (const auto &text : texts) bytes += text.size();
  tree_sitter::Parser parser;
  parser.set_language(tree_sitter::LanguageRef(tree_sitter_sysml()));
  for (auto _ : state) {
    for (const auto &text : texts) {
      auto tree = parser.parse_string(text);
      benchmark::DoNotOptimize(tree);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["files"] = static_cast<double>(texts.size());
}
BENCHMARK(ParseSysmlStandardLibrary)->Unit(benchmark::kMillisecond);

} // namespace

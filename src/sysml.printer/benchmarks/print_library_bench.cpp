// Printing the whole standard library: every file is parsed and built once outside the timed loop; the
// loop prints each model to text with a printer of its language and the default options. Reports the
// bytes of printed text per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "basic_parser/diagnostic.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.parser/document_builder.hpp"
#include "sysml.printer/model_printer.hpp"
#include "testing/build_paths.hpp"

namespace {

struct LibraryFile {
  norvex::basic_shared_document_t handle;
  bool kerml;
};

std::vector<LibraryFile> build_library() {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           std::filesystem::path(NORVEX_SHARED_DATA) / "sysml.library")) {
    const auto extension = entry.path().extension();
    if (entry.is_regular_file() && (extension == ".kerml" || extension == ".sysml"))
      paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<LibraryFile> files;
  for (const auto& path : paths) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    const bool kerml = path.extension() == ".kerml";
    norvex::DiagnosticList diagnostics;
    files.push_back({norvex::sysml::create_document(text.str(), kerml, false,
                                                    norvex::BuildOptions{diagnostics.reporter(), true}),
                     kerml});
  }
  return files;
}

void BM_PrintStandardLibrary(benchmark::State& state) {
  const std::vector<LibraryFile> files = build_library();
  auto kerml = norvex::sysml::ModelPrinter::kerml();
  auto sysml = norvex::sysml::ModelPrinter::sysml();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const LibraryFile& file : files) {
      const auto& document = static_cast<const norvex::SysMLDocument&>(*file.handle.unsafe_get());
      const std::string text = norvex::sysml::print_to_string(*document.root(), file.kerml ? kerml : sysml);
      bytes += text.size();
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["files"] = static_cast<double>(files.size());
}

BENCHMARK(BM_PrintStandardLibrary)->Unit(benchmark::kMillisecond);

}  // namespace

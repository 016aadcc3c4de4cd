// Loads every .kerml and .sysml file of the shared data through one I/O schedule run, on one, two and
// all hardware workers; the byte rate is the total size of the files over the time of a run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "basic_parser/executor.hpp"
#include "basic_parser/io_schedule.hpp"
#include "testing/build_paths.hpp"

namespace norvex {
namespace {

struct ModelFiles {
  std::vector<std::filesystem::path> paths;
  std::int64_t bytes = 0;
};

const ModelFiles& model_files() {
  static const ModelFiles files = [] {
    ModelFiles found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(NORVEX_SHARED_DATA)) {
      const auto extension = entry.path().extension();
      if (entry.is_regular_file() && (extension == ".kerml" || extension == ".sysml")) {
        found.paths.push_back(entry.path());
        found.bytes += static_cast<std::int64_t>(entry.file_size());
      }
    }
    std::ranges::sort(found.paths);
    return found;
  }();
  return files;
}

void LoadSharedModels(benchmark::State& state) {
  const auto& files = model_files();
  const Executor executor(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    IOSchedule schedule;
    for (const auto& path : files.paths) {
      schedule.add_file(path,
                        {StringID(path.extension() == ".kerml" ? "kerml" : "sysml"), DocumentTier::Project});
    }
    auto result = executor.run(std::move(schedule), {}).get();
    benchmark::DoNotOptimize(result.second.data());
  }
  state.SetBytesProcessed(state.iterations() * files.bytes);
  state.counters["files"] = static_cast<double>(files.paths.size());
}

BENCHMARK(LoadSharedModels)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(2)
    ->Arg(std::max(1u, std::thread::hardware_concurrency()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace norvex

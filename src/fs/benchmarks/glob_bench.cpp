#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fs/exclusion.hpp"
#include "fs/glob.hpp"

namespace {

using norvex::fs::GlobMatchOptions;
using norvex::fs::GlobPattern;

const std::vector<std::string>& paths() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 64; ++i) {
      out.push_back("src/models/vehicle/sub" + std::to_string(i) + "/part" + std::to_string(i) +
                    (i % 3 == 0   ? ".sysml"
                     : i % 3 == 1 ? ".kerml"
                                  : ".txt"));
    }
    return out;
  }();
  return list;
}

// Matching runs for every file of a walk: one pattern against many paths.
void BM_GlobMatches(benchmark::State& state) {
  auto pattern = std::get<GlobPattern>(GlobPattern::compile("src/**/*.sysml").value());
  for (auto _ : state) {
    for (const auto& path : paths()) {
      benchmark::DoNotOptimize(pattern.matches(path, GlobMatchOptions{true, true}));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths().size()));
}
BENCHMARK(BM_GlobMatches);

void BM_GlobMatchesCaseInsensitive(benchmark::State& state) {
  auto pattern = std::get<GlobPattern>(GlobPattern::compile("SRC/**/*.SysML", true).value());
  for (auto _ : state) {
    for (const auto& path : paths()) {
      benchmark::DoNotOptimize(pattern.matches(path, GlobMatchOptions{true, true}));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths().size()));
}
BENCHMARK(BM_GlobMatchesCaseInsensitive);

void BM_ExclusionFind(benchmark::State& state) {
  const norvex::fs::ExclusionMatcher::Input inputs[] = {
      std::filesystem::path("build"), std::filesystem::path(".git"), GlobPattern::compile("**/*.tmp").value(),
      std::filesystem::path("node_modules")};
  norvex::fs::ExclusionMatcher matcher(inputs);
  for (auto _ : state) {
    for (const auto& path : paths()) {
      benchmark::DoNotOptimize(matcher.find(std::string_view(path)));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths().size()));
}
BENCHMARK(BM_ExclusionFind);

void BM_GlobCompile(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(GlobPattern::compile("src/**/{a,b}/*.sysml"));
  }
}
BENCHMARK(BM_GlobCompile);

}  // namespace

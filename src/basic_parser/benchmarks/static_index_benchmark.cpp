// Indexes the standard library's exports (one document per library file, exporting the names of its
// top-level elements) into a fresh static index from one, two and four threads at once, each thread
// inserting every document; and looks every exported name up.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "basic_parser/tests/library_exports.hpp"
#include "basic_parser/tests/store_fixture.hpp"

namespace norvex {
namespace {

struct Library {
  std::vector<Ref<testing::TestDocument<>>> documents;
  std::vector<StringID> names;
};

const Library& library() {
  static const Library built = [] {
    Library made;
    for (const auto& file : testing::standard_library_exports()) {
      auto doc = testing::new_test_document(file.url);
      for (const auto& name : file.names) {
        doc->export_name(name);
        made.names.emplace_back(name);
      }
      made.documents.push_back(doc);
    }
    return made;
  }();
  return built;
}

void IndexStandardLibrary(benchmark::State& state) {
  const auto& docs = library().documents;
  const auto threads = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    StaticIndex index;
    {
      std::vector<std::jthread> workers;
      for (std::size_t t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
          for (std::size_t i = 0; i < docs.size(); ++i) index.insert(*docs[(i + t * 7) % docs.size()]);
        });
      }
    }
    benchmark::DoNotOptimize(index.size());
    state.PauseTiming();
    index.clear();
    state.ResumeTiming();
  }
  state.counters["documents"] = static_cast<double>(docs.size());
  state.counters["names"] = static_cast<double>(library().names.size());
}

BENCHMARK(IndexStandardLibrary)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void LookUpStandardLibraryNames(benchmark::State& state) {
  StaticIndex index;
  for (const auto& doc : library().documents) index.insert(*doc);
  for (auto _ : state) {
    for (const auto& name : library().names) benchmark::DoNotOptimize(index.lookup(name));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(library().names.size()));
}

BENCHMARK(LookUpStandardLibraryNames);

}  // namespace
}  // namespace norvex

// Find references to ScalarValues::Real over the standard library and every shared model, built in one
// store with their dependency graph, on pools of one worker, two and one per hardware thread (the
// argument; 0 stands for the default pool). The counter "matches" is the number of segments found.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "../tests/references_fixture.hpp"

namespace norvex::sysml::ide {
namespace {

namespace refs = ::norvex::ide::references;

const testing::Workspace& workspace() {
  static const std::unique_ptr<testing::Workspace> built = testing::build_shared_workspace();
  return *built;
}

void BM_ReferencesToReal(benchmark::State& state) {
  const testing::Workspace& w = workspace();
  const auto targets = testing::element_nodes(w, {"ScalarValues", "Real"});
  const Executor executor =
      state.range(0) == 0 ? Executor() : Executor(static_cast<std::size_t>(state.range(0)));
  std::atomic<std::size_t> matches = 0;
  for (auto _ : state) {
    matches = 0;
    const auto on_match = [&](const BasicDocument&, const refs::DocumentMatch& match) {
      std::size_t mine = 0;
      while (match.cursor->next()) ++mine;
      matches.fetch_add(mine, std::memory_order_relaxed);
    };
    refs::find_resolved(executor, std::cref(*w.graph), targets, refs::Params{on_match, {}});
  }
  state.counters["matches"] = static_cast<double>(matches.load());
  state.counters["workers"] = static_cast<double>(executor.num_workers());
}
// The caller mostly waits for the workers: wall-clock time is the measure.
BENCHMARK(BM_ReferencesToReal)->Arg(1)->Arg(2)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace norvex::sysml::ide

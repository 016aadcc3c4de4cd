// Both DOT renderers over the whole standard library, transformed once into one graph outside the timed
// loop: bytes of DOT text per second, with one reused renderer per benchmark as Python users are advised.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "sysml.model/document.hpp"
#include "sysml.sema/tests/analysed_library.hpp"
#include "viz/dot.hpp"
#include "viz/transform.hpp"

namespace {

using namespace norvex::sysml;
using namespace norvex::sysml::viz;

// The library's graph, made on first use.
const Graph& library_graph() {
  static const Graph& graph = []() -> const Graph& {
    static Graph made;
    TransformationContext context;
    TransformOptions options{true, true, true, true, true, &context};
    for (const auto& document : testing::analysed_library().documents)
      transform_to(made, *document->root(), options);
    return made;
  }();
  return graph;
}

template <class Renderer>
void render_library(benchmark::State& state) {
  const Graph& graph = library_graph();
  Renderer renderer;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = renderer.render(graph);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["nodes"] = static_cast<double>(graph.nodes().entities().alive());
  state.counters["edges"] = static_cast<double>(graph.edges().entities().alive());
}

void BM_RenderInterconnectionLibrary(benchmark::State& state) {
  render_library<InterconnectionRenderer>(state);
}
void BM_RenderNestedLibrary(benchmark::State& state) { render_library<NestedRenderer>(state); }

BENCHMARK(BM_RenderInterconnectionLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderNestedLibrary)->Unit(benchmark::kMillisecond);

}  // namespace

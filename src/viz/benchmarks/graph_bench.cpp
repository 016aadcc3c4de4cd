#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "viz/graph.hpp"

// Every allocation of the process is counted with its usable size, so that a benchmark can report the
// heap a graph holds.
namespace {
std::atomic<std::int64_t> live_bytes{0};

void* counted_allocate(std::size_t size, std::size_t alignment) {
  void* p = alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__
                ? std::malloc(size == 0 ? 1 : size)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  live_bytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}

void counted_free(void* p) noexcept {
  if (p != nullptr) {
    live_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
  }
}
}  // namespace

void* operator new(std::size_t size) { return counted_allocate(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__); }
void* operator new[](std::size_t size) { return counted_allocate(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return counted_allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return counted_allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }

namespace {

using namespace norvex::viz;

constexpr std::size_t node_count = 1'000'000;

// Fan-out 0 makes one chain as deep as the graph; otherwise node i goes below node (i - 1) / fan_out,
// so that parents are always made before their children.
void build(BasicGraph& graph, std::vector<Node>& nodes, std::size_t fan_out) {
  nodes.clear();
  for (std::size_t i = 0; i < node_count; ++i) {
    nodes.push_back(graph.nodes().create());
  }
  auto handle = graph.node(nodes[0]);
  for (std::size_t i = 1; i < node_count; ++i) {
    handle.with(nodes[fan_out == 0 ? i - 1 : (i - 1) / fan_out]).add_child(nodes[i]);
  }
}

std::size_t preorder(const BasicGraph& graph, VisitStack& stack) {
  std::size_t seen = 0;
  graph.visit(GraphVisitor{[&seen](Node) { ++seen; }, [](Edge) {}}, stack);
  return seen;
}

// The whole life of a graph that is reused: fill, nest, walk both ways, clear.
void BM_CreateParentWalkClear(benchmark::State& state) {
  const auto fan_out = static_cast<std::size_t>(state.range(0));
  BasicGraph graph;
  std::vector<Node> nodes;
  nodes.reserve(node_count);
  VisitStack stack;
  std::int64_t held = 0;
  for (auto _ : state) {
    const std::int64_t before = live_bytes.load();
    build(graph, nodes, fan_out);
    held = live_bytes.load() - before;
    benchmark::DoNotOptimize(preorder(graph, stack));
    std::size_t left = 0;
    graph.visit(ScopedGraphVisitor{[](Node) { return true; }, [&left](Node) { ++left; }, [](Edge) {}}, stack);
    benchmark::DoNotOptimize(left);
    graph.clear();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(node_count));
  state.counters["nodes_per_second"] =
      benchmark::Counter(static_cast<double>(node_count), benchmark::Counter::kIsIterationInvariantRate);
  // What a refill of the cleared graph allocates anew (the children lists), per node.
  state.counters["refill_bytes_per_node"] = static_cast<double>(held) / static_cast<double>(node_count);
}
BENCHMARK(BM_CreateParentWalkClear)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond);

// The heap of a fresh graph holding the whole hierarchy, per node.
void BM_FirstFill(benchmark::State& state) {
  const auto fan_out = static_cast<std::size_t>(state.range(0));
  std::vector<Node> nodes;
  nodes.reserve(node_count);
  double bytes_per_node = 0;
  for (auto _ : state) {
    const std::int64_t before = live_bytes.load();
    {
      BasicGraph graph;
      build(graph, nodes, fan_out);
      bytes_per_node = static_cast<double>(live_bytes.load() - before) / static_cast<double>(node_count);
      benchmark::DoNotOptimize(graph.roots_group().size());
    }
  }
  state.counters["nodes_per_second"] =
      benchmark::Counter(static_cast<double>(node_count), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes_per_node"] = bytes_per_node;
}
BENCHMARK(BM_FirstFill)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond);

// One walk of a filled graph, as a renderer makes it.
void BM_Preorder(benchmark::State& state) {
  BasicGraph graph;
  std::vector<Node> nodes;
  build(graph, nodes, static_cast<std::size_t>(state.range(0)));
  VisitStack stack;
  for (auto _ : state) {
    benchmark::DoNotOptimize(preorder(graph, stack));
  }
  state.counters["nodes_per_second"] =
      benchmark::Counter(static_cast<double>(node_count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Preorder)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_UpdateLayers(benchmark::State& state) {
  BasicGraph graph;
  std::vector<Node> nodes;
  build(graph, nodes, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    graph.update_layers();
  }
  state.counters["nodes_per_second"] =
      benchmark::Counter(static_cast<double>(node_count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_UpdateLayers)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

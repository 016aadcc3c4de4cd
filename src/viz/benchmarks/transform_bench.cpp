// The transformation of the whole standard library (built and analysed once, outside the timed loop)
// into a graph that is cleared after each round: model elements per second, and the chunks that the
// reused context takes from upstream on its first round and on each later one.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory_resource>
#include <vector>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.sema/tests/analysed_library.hpp"
#include "viz/transform.hpp"

namespace {

using namespace norvex::sysml;
using namespace norvex::sysml::viz;

// Counts what it hands out.
class CountingResource : public std::pmr::memory_resource {
 public:
  std::size_t allocations = 0;

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    ++allocations;
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
    std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// Every element owned below the roots: relationships and related elements alike.
std::size_t count_elements(const std::vector<norvex::Ref<norvex::SysMLDocument>>& documents) {
  std::size_t count = 0;
  std::vector<const Element*> pending;
  for (const auto& document : documents) pending.push_back(document->root());
  while (!pending.empty()) {
    const Element* element = pending.back();
    pending.pop_back();
    ++count;
    if (const auto* ns = element->try_cast<Namespace>()) {
      for (const Element* relationship : ns->children().relationships()) {
        if (relationship != nullptr) pending.push_back(relationship);
      }
    } else if (const auto* membership = element->try_cast<OwningMembership>()) {
      if (const Element* member = membership->owned_member_element()) pending.push_back(member);
    }
  }
  return count;
}

void BM_TransformStandardLibrary(benchmark::State& state) {
  const auto& library = testing::analysed_library();
  const std::size_t elements = count_elements(library.documents);
  CountingResource upstream;
  TransformationContext context(&upstream);
  TransformOptions options{true, true, true, true, true, &context};
  Graph graph;
  const auto transform_all = [&] {
    for (const auto& document : library.documents) transform_to(graph, *document->root(), options);
  };
  transform_all();
  const std::size_t nodes = graph.nodes().entities().alive();
  const std::size_t edges = graph.edges().entities().alive();
  graph.clear();
  const std::size_t first_round = upstream.allocations;
  for (auto _ : state) {
    transform_all();
    state.PauseTiming();
    graph.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * elements));
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["edges"] = static_cast<double>(edges);
  state.counters["context_allocs_first"] = static_cast<double>(first_round);
  state.counters["context_allocs_reused"] =
      static_cast<double>(upstream.allocations - first_round) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TransformStandardLibrary)->Unit(benchmark::kMillisecond);

}  // namespace

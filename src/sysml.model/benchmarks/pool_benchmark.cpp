// Creation and release of elements of mixed metaclasses in one document's pools. After a warm-up that
// grows every pool, creating an element reuses a released slot and allocates nothing; the counters
// report the allocations seen per element inside the timed loop.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "sysml.model/document.hpp"

namespace {

std::atomic<std::size_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc{};
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace norvex::sysml {
namespace {

std::vector<Types> concrete_types() {
  std::vector<Types> out;
  for (std::size_t i = 0; i < metaclass_count; ++i)
    if (!is_abstract_metaclass(static_cast<Types>(i))) out.push_back(static_cast<Types>(i));
  return out;
}

DocumentOptions bench_options() {
  DocumentOptions o;
  o.url = boost::urls::url("memory://bench.sysml");
  o.language = StringID("sysml");
  return o;
}

// Creates `total` elements cycling through the concrete metaclasses, releasing them in batches.
void create_and_release(SysMLDocument& doc, const std::vector<Types>& types, std::size_t total,
                        std::size_t batch, std::vector<Element*>& live) {
  for (std::size_t i = 0; i < total; ++i) {
    live.push_back(&doc.construct(types[i % types.size()]));
    if (live.size() == batch) {
      for (Element* e : live) doc.release_element(*e);
      live.clear();
    }
  }
  for (Element* e : live) doc.release_element(*e);
  live.clear();
}

void BM_CreateReleaseMixed(benchmark::State& state) {
  const auto types = concrete_types();
  const std::size_t total = 1'000'000;
  const auto batch = static_cast<std::size_t>(state.range(0));
  auto doc = make_document_st(bench_options());
  std::vector<Element*> live;
  live.reserve(batch);
  create_and_release(*doc, types, batch * 2, batch, live);  // grow every pool
  std::size_t seen = 0;
  for (auto _ : state) {
    std::size_t before = allocations.load(std::memory_order_relaxed);
    create_and_release(*doc, types, total, batch, live);
    seen += allocations.load(std::memory_order_relaxed) - before;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * total));
  state.counters["allocations_per_element"] =
      benchmark::Counter(static_cast<double>(seen) / static_cast<double>(state.iterations() * total));
}
BENCHMARK(BM_CreateReleaseMixed)->Arg(1)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_FirstCreation(benchmark::State& state) {
  const auto types = concrete_types();
  for (auto _ : state) {
    auto doc = make_document_st(bench_options());
    for (std::size_t i = 0; i < 100'000; ++i)
      benchmark::DoNotOptimize(&doc->construct(types[i % types.size()]));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 100'000));
}
BENCHMARK(BM_FirstCreation)->Unit(benchmark::kMillisecond);

void BM_TypedWalk(benchmark::State& state) {
  const auto types = concrete_types();
  auto doc = make_document_st(bench_options());
  for (std::size_t i = 0; i < 100'000; ++i) doc->construct(types[i % types.size()]);
  for (auto _ : state) {
    std::size_t n = 0;
    for (auto entry : doc->elements_with_subtypes(Types::Feature)) {
      benchmark::DoNotOptimize(entry.second);
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_TypedWalk)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace norvex::sysml

// The placeholder look-ups that semantic analysis runs in its hot loops: after the first call,
// `is_placeholder` is one pointer comparison and `select_placeholder_reference` one indexed dispatch.

#include <benchmark/benchmark.h>

#include <vector>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"

namespace norvex::sysml {
namespace {

void BM_IsPlaceholder(benchmark::State& state) {
  DocumentOptions options;
  options.url = boost::urls::url("memory://bench.sysml");
  options.language = StringID("sysml");
  auto doc = make_document_st(std::move(options));
  std::vector<const Element*> elements;
  for (int i = 0; i < 512; ++i) {
    elements.push_back(&doc->create<Feature>());
    elements.push_back(select_placeholder_reference(static_cast<Types>(i % metaclass_count)).get());
  }
  for (auto _ : state) {
    std::size_t found = 0;
    for (const Element* e : elements) found += is_placeholder(*e) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * elements.size()));
}
BENCHMARK(BM_IsPlaceholder);

void BM_SelectPlaceholder(benchmark::State& state) {
  (void)placeholder_document();
  for (auto _ : state) {
    for (std::size_t i = 0; i < metaclass_count; ++i)
      benchmark::DoNotOptimize(select_placeholder_reference(static_cast<Types>(i)).get());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * metaclass_count));
}
BENCHMARK(BM_SelectPlaceholder);

}  // namespace
}  // namespace norvex::sysml

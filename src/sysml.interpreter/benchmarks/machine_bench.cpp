// The machine against direct evaluation on the same expressions (code where `self` is tested, folded
// constants elsewhere), and the evaluation sweep over the standard library's bounds and model-level
// values.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "sysml.interpreter/benchmarks/text_model.hpp"
#include "sysml.interpreter/byte_codegen.hpp"
#include "sysml.interpreter/compiler.hpp"
#include "sysml.interpreter/library_sweep.hpp"
#include "sysml.interpreter/machine.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.stdlib/cached.hpp"
#include "testing/build_paths.hpp"

namespace {

using namespace norvex;
using namespace norvex::sysml;
using namespace norvex::sysml::vm;

constexpr std::string_view mix[] = {
    "@T", "if @T ? 1 else 2", "@T and (1 < 2) or @T", "((as T) ?? 5, 1)#(1)", "(1, hastype T)#(2) + 1",
};

// The mix as a model.
bench::Model model_of_mix() { return bench::Model(std::vector<std::string>(std::begin(mix), std::end(mix))); }

// Direct evaluation with each expression as its own self, as the machine runs it.
void BM_DirectWithSelf(benchmark::State& state) {
  bench::Model model = model_of_mix();
  auto compiler = Compiler::create();
  for (auto _ : state)
    for (const Expression* e : model.expressions)
      benchmark::DoNotOptimize(compiler->evaluate(*e, {.scope = e}, {}));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(model.expressions.size()));
}
BENCHMARK(BM_DirectWithSelf);

// The same expressions compiled once and run by the machine.
void BM_MachineRun(benchmark::State& state) {
  bench::Model model = model_of_mix();
  auto compiler = Compiler::create();
  Script script;
  ByteCodegen gen{script};
  for (const Expression* e : model.expressions)
    if (!compiler->compile(gen, *e, {}, {})) state.SkipWithError("an expression did not compile");
  Machine machine;
  for (auto _ : state)
    for (const Expression* e : model.expressions)
      benchmark::DoNotOptimize(machine.execute(script, ElementRef{*e}, {}));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(model.expressions.size()));
}
BENCHMARK(BM_MachineRun);

// Every bound and model-level value of the linked standard library, evaluated once per iteration.
void BM_LibrarySweep(benchmark::State& state) {
  DiagnosticList syntax;
  auto library = sysml::testing::load_documents(std::filesystem::path(NORVEX_SHARED_DATA) / "sysml.library",
                                                DocumentTier::StandardLibrary, syntax);
  auto index = std::make_shared<StaticIndex>();
  for (const auto& document : library) index->insert(*document);
  auto cache = std::make_shared<stdlib::Cached>(*index);
  {
    sysml::Linker linker{index, cache};
    for (const auto& document : library) linker.link_references({}, *document, {});
  }
  sysml::testing::settle(library);
  std::vector<SweepDocument> documents;
  for (const auto& document : library) documents.push_back({document.get(), {}, {}});
  auto compiler = Compiler::create();
  std::size_t evaluations = 0;
  for (auto _ : state) {
    SweepResult result = sweep_evaluations(documents, *cache, *compiler);
    evaluations = result.bounds + result.values;
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(evaluations));
  state.counters["evaluations"] = static_cast<double>(evaluations);
  cache.reset();
  index->clear();
  sysml::testing::untie(library);
}
BENCHMARK(BM_LibrarySweep)->Unit(benchmark::kMillisecond);

}  // namespace

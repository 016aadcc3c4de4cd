// The evaluation sweep over the standard library analysed by the semantic worker (every bound and
// model-level value, with the options of semantic analysis), and the machine against direct
// evaluation over the same library expressions: those that compile to a script, each run with itself
// as `self` both ways.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "sysml.interpreter/byte_codegen.hpp"
#include "sysml.interpreter/compiler.hpp"
#include "sysml.interpreter/library_sweep.hpp"
#include "sysml.interpreter/machine.hpp"
#include "sysml.interpreter/script.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.sema/tests/analysed_library.hpp"

namespace norvex::sysml {
namespace {

std::vector<vm::SweepDocument> sweep_documents() {
  std::vector<vm::SweepDocument> documents;
  for (const auto& document : testing::analysed_library().documents)
    documents.push_back({document.get(), vm::library_folder(*document), vm::library_file(*document)});
  return documents;
}

void BM_LibraryEvaluationSweep(benchmark::State& state) {
  testing::AnalysedLibrary& library = testing::analysed_library();
  const auto documents = sweep_documents();
  auto compiler = vm::Compiler::create();
  std::size_t evaluations = 0;
  for (auto _ : state) {
    vm::SweepResult result = vm::sweep_evaluations(documents, *library.cache, *compiler);
    evaluations = result.bounds + result.values;
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(evaluations));
  state.counters["evaluations"] = static_cast<double>(evaluations);
}
BENCHMARK(BM_LibraryEvaluationSweep)->Unit(benchmark::kMillisecond);

// The sweep's expressions that compile to a script, with the script and the options they compiled with.
struct CompiledLibrary {
  std::vector<const Expression*> expressions;
  std::vector<vm::CompileOptions> options;
  vm::Script script;
  std::size_t entries = 0;

  CompiledLibrary() {
    testing::AnalysedLibrary& library = testing::analysed_library();
    const auto documents = sweep_documents();
    auto compiler = vm::Compiler::create();
    vm::ByteCodegen gen{script};
    for (const vm::SweepEntry& entry : vm::sweep_entries(documents)) {
      ++entries;
      vm::CompileOptions compile_options = vm::sweep_options(entry, *library.cache);
      // Run with the expression itself as self, as the machine runs the code recorded for it.
      compile_options.scope = entry.expression;
      compile_options.report_anchor = nullptr;
      if (!compiler->compile(gen, *entry.expression, compile_options, {})) continue;
      expressions.push_back(entry.expression);
      options.push_back(compile_options);
    }
  }
};

CompiledLibrary& compiled_library() {
  static CompiledLibrary* shared = new CompiledLibrary();
  return *shared;
}

void BM_LibraryDirect(benchmark::State& state) {
  CompiledLibrary& compiled = compiled_library();
  auto compiler = vm::Compiler::create();
  for (auto _ : state)
    for (std::size_t i = 0; i < compiled.expressions.size(); ++i)
      benchmark::DoNotOptimize(compiler->evaluate(*compiled.expressions[i], compiled.options[i], {}));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(compiled.expressions.size()));
  state.counters["expressions"] = static_cast<double>(compiled.expressions.size());
  state.counters["sweep_entries"] = static_cast<double>(compiled.entries);
}
BENCHMARK(BM_LibraryDirect)->Unit(benchmark::kMillisecond);

void BM_LibraryMachine(benchmark::State& state) {
  CompiledLibrary& compiled = compiled_library();
  vm::Machine machine{vm::MachineOptions{testing::analysed_library().cache, {}}};
  for (auto _ : state)
    for (const Expression* e : compiled.expressions)
      benchmark::DoNotOptimize(machine.execute(compiled.script, vm::ElementRef{*e}, {}));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(compiled.expressions.size()));
  state.counters["expressions"] = static_cast<double>(compiled.expressions.size());
}
BENCHMARK(BM_LibraryMachine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvex::sysml

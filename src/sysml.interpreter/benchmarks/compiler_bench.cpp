// Evaluation (the null code generator) and compilation (bytecode into a script) of a mix of
// expressions, and of one deep expression, whose depth costs the compiler's stacks but no native
// stack.

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "sysml.interpreter/benchmarks/text_model.hpp"
#include "sysml.interpreter/byte_codegen.hpp"
#include "sysml.interpreter/compiler.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"

namespace {

using namespace norvex;
using namespace norvex::sysml;
using namespace norvex::sysml::vm;

constexpr std::string_view mix[] = {
    "1 + 2 * 3 - 4 / 2",
    "if 3 > 2 ? \"yes\" else \"no\"",
    "(1, 2, 3, 4, 5)#(3) + (10 .. 20)#(2)",
    "true and (1 < 2 or 3 > 4) and not false",
    "null ?? (2.5 * 4.0) ** 2",
    "\"ab\" + \"cd\" == \"abcd\" implies 1 != 2",
    "(1, (2, 3), null, 4 .. 6)",
    "-(7 % 3) + +5 - 9223372036854775807",
    // Tests of `self` are run-time code when compiled.
    "@T",
    "if @T ? 1 else 2",
    "@T and (1 < 2) or @T",
    "((as T) ?? 5, 1)#(1)",
};

using bench::Model;

Model mixed_model() { return Model(std::vector<std::string>(std::begin(mix), std::end(mix))); }

// 1 + 1 + ... + 1 with `terms` terms, nested to the left.
Model deep_model(std::int64_t terms) {
  std::string text = "1";
  for (std::int64_t i = 1; i < terms; ++i) text += " + 1";
  return Model({text});
}

void BM_EvaluateMix(benchmark::State& state) {
  Model model = mixed_model();
  auto compiler = Compiler::create();
  for (auto _ : state) {
    for (const Expression* e : model.expressions) benchmark::DoNotOptimize(compiler->evaluate(*e, {}, {}));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(model.expressions.size()));
}
BENCHMARK(BM_EvaluateMix);

// The same with every diagnostic formatted into a report.
void BM_EvaluateMixToReport(benchmark::State& state) {
  Model model = mixed_model();
  auto compiler = Compiler::create();
  for (auto _ : state) {
    for (const Expression* e : model.expressions)
      benchmark::DoNotOptimize(compiler->evaluate_to_report(*e, {}));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(model.expressions.size()));
}
BENCHMARK(BM_EvaluateMixToReport);

void BM_CompileMix(benchmark::State& state) {
  Model model = mixed_model();
  auto compiler = Compiler::create();
  Script script;
  ByteCodegen gen{script};
  for (auto _ : state) {
    gen.reset();
    for (const Expression* e : model.expressions)
      benchmark::DoNotOptimize(compiler->compile(gen, *e, {}, {}));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(model.expressions.size()));
}
BENCHMARK(BM_CompileMix);

void BM_EvaluateDeep(benchmark::State& state) {
  Model model = deep_model(state.range(0));
  auto compiler = Compiler::create_with_max_steps(1u << 30);
  for (auto _ : state) benchmark::DoNotOptimize(compiler->evaluate(*model.expressions[0], {}, {}));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EvaluateDeep)->Range(64, 16384);

}  // namespace

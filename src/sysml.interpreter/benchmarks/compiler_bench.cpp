// Evaluation (the null code generator) and compilation (bytecode into a script) of a mix of
// expressions, and of one deep expression, whose depth costs the compiler's stacks but no native
// stack.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "sysml.interpreter/byte_codegen.hpp"
#include "sysml.interpreter/compiler.hpp"
#include "sysml.interpreter/tests/expression_reader.hpp"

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

struct Model {
  Ref<SysMLDocument> doc;
  std::map<std::string, Element*, std::less<>> names;
  std::vector<Expression*> expressions;

  Model() {
    DocumentOptions options;
    options.url = boost::urls::url("memory://bench.sysml");
    options.language = StringID("sysml");
    doc = make_document_st(std::move(options));
    auto& type = doc->create<Classifier>();
    sysml::testing::add_member(*doc->root(), type, Types::OwningMembership);
    names.emplace("T", &type);
  }
};

Model mixed_model() {
  Model model;
  testing::ExpressionReader reader{*model.doc, model.names};
  for (auto text : mix) model.expressions.push_back(&reader.read_as_value(text));
  return model;
}

// 1 + 1 + ... + 1 with `terms` terms, nested to the left.
Model deep_model(std::int64_t terms) {
  Model model;
  std::string text = "1";
  for (std::int64_t i = 1; i < terms; ++i) text += " + 1";
  testing::ExpressionReader reader{*model.doc, model.names};
  model.expressions.push_back(&reader.read_as_value(text));
  return model;
}

void BM_EvaluateMix(benchmark::State& state) {
  Model model = mixed_model();
  auto compiler = Compiler::create();
  for (auto _ : state) {
    for (Expression* e : model.expressions) benchmark::DoNotOptimize(compiler->evaluate(*e, {}, {}));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(model.expressions.size()));
}
BENCHMARK(BM_EvaluateMix);

// The same with every diagnostic formatted into a report.
void BM_EvaluateMixToReport(benchmark::State& state) {
  Model model = mixed_model();
  auto compiler = Compiler::create();
  for (auto _ : state) {
    for (Expression* e : model.expressions) benchmark::DoNotOptimize(compiler->evaluate_to_report(*e, {}));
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
    for (Expression* e : model.expressions) benchmark::DoNotOptimize(compiler->compile(gen, *e, {}, {}));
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

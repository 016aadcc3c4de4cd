// Values of analysed models, evaluated two ways: directly, and compiled with every value of the document
// into one script that the machine runs. Analysis binds the arguments of invocations to the parameters
// they redefine, so calls of user-defined calculations evaluate here; redefinitions decide what a value
// reads, seen from the object through which it is reached.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sysml.interpreter/byte_codegen.hpp"
#include "sysml.interpreter/compiler.hpp"
#include "sysml.interpreter/machine.hpp"
#include "sysml.model/element_children.hpp"
#include "sysml.sema/tests/sema_fixture.hpp"

namespace norvex::sysml::testing {
namespace {

struct EvaluationCase {
  const char* name;
  // A package body whose attribute `x` holds the value under test.
  const char* text;
  std::string value;
};

// "kind text", or "error CODE: MESSAGE" for the first report of a failed evaluation.
std::string describe(const vm::EvaluationResult& result) {
  if (result.value) return fmt::format("{} {}", result.value->kind(), *result.value);
  if (result.report.diagnostics.empty()) return "no value";
  const Diagnostic& d = result.report.diagnostics.front();
  return fmt::format("error {}: {}", d.code ? code_text(*d.code) : "", d.message);
}

class Evaluation : public SemaTest, public ::testing::WithParamInterface<EvaluationCase> {
 protected:
  // Every feature of the document that has a value, in pre-order.
  static std::vector<const Feature*> valued_features(const SysMLDocument& document) {
    std::vector<const Feature*> out;
    std::vector<const Element*> stack{static_cast<const Element*>(document.root_node_ptr())};
    while (!stack.empty()) {
      const Element* element = stack.back();
      stack.pop_back();
      if (const auto* feature = element->try_cast<Feature>(); feature && feature->feature_value_expression())
        out.push_back(feature);
      for_each_child(*element, [&](Types, Element* child) {
        stack.push_back(child);
        return VisitAction::Continue;
      });
    }
    return out;
  }
};

TEST_P(Evaluation, GivesTheSameValueDirectlyAndInTheMachine) {
  const EvaluationCase& c = GetParam();
  auto& document = add("file:///values.sysml", fmt::format("package V {{\n{}\n}}\n", c.text));
  ASSERT_EQ(analyse(), std::vector<std::string>{});
  const auto* x = find(document, "V::x");
  ASSERT_NE(x, nullptr);
  const Feature& feature = x->cast<Feature>();

  auto compiler = vm::Compiler::create();
  EXPECT_EQ(describe(compiler->evaluate_feature_to_report(feature, {.stdlib = cache.get()})), c.value);

  vm::Script script;
  vm::ByteCodegen gen{script};
  for (const Feature* valued : valued_features(document))
    (void)compiler->compile(gen, *valued, {.stdlib = cache.get()}, {});
  ASSERT_TRUE(script.find(vm::ElementRef{feature})) << "x did not compile";
  vm::Machine machine{vm::MachineOptions{cache, {}}};
  auto run = machine.execute(script, vm::ElementRef{feature}, {});
  ASSERT_TRUE(run.has_value()) << run.error().kind << ": " << run.error().message;
  EXPECT_EQ(fmt::format("{} {}", run->kind(), *run), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Evaluation,
    ::testing::Values(
        // A value reads the redefinitions of the object through which it is reached.
        EvaluationCase{"ARedefinitionSeenThroughAChain",
                       "part def P { attribute a = 1; attribute b = a + 1; }\n"
                       "part p : P { attribute redefines a = 10; }\n"
                       "attribute x = p.b;",
                       "integer 11"},
        EvaluationCase{"ARedefinitionInASpecialization",
                       "part def P { attribute a = 1; attribute b = a * 3; }\n"
                       "part def Q :> P { attribute redefines a = 4; }\n"
                       "part q : Q;\n"
                       "attribute x = q.b;",
                       "integer 12"},
        EvaluationCase{
            "NestedValuesOfANestedPart",
            "part def P { attribute a = 1; attribute b = a + 1; }\n"
            "part def H { part inner : P { attribute redefines a = 3; } attribute c = inner.b * 2; }\n"
            "part h : H;\n"
            "attribute x = h.c;",
            "integer 8"},
        // Each object of a sequence is the self of the value found in it.
        EvaluationCase{"TheValuesOfEachObjectOfASequence",
                       "part def P { attribute a = 1; attribute b = a + 1; }\n"
                       "part p : P { attribute redefines a = 5; }\n"
                       "part q : P { attribute redefines a = 10; }\n"
                       "attribute x = (p, q).b;",
                       "array [6, 11]"},
        EvaluationCase{"AnUnredefinedValue",
                       "part def P { attribute a = 1; attribute b = a + 1; }\n"
                       "part p : P;\n"
                       "attribute x = p.b;",
                       "integer 2"},
        // An argument is evaluated where the call is written: `n - 1` reads H's own parameter.
        EvaluationCase{"AnArgumentReadsTheCallersParameter",
                       "calc def G { in m; return = m * 2; }\n"
                       "calc def H { in n; return = G(n - 1); }\n"
                       "attribute x = H(5);",
                       "integer 8"},
        EvaluationCase{"ACallAsArgument",
                       "calc def G { in m; m * 2 }\n"
                       "attribute x = G(G(3) + 1);",
                       "integer 14"},
        // Each level of a recursion reads the parameter of the level that called it, so it ends.
        EvaluationCase{"ARecursionEnds",
                       "calc def Sum { in n; if n <= 0 ? 0 else n + Sum(n - 1) }\n"
                       "attribute x = Sum(4);",
                       "integer 10"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace norvex::sysml::testing

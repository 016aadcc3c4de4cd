// Expressions in models built from text and linked against the real standard library: type arguments,
// metadata targets and library types are resolved the way a user's model resolves them, and the cache
// that the compiler reads is the one filled from the library's index.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "sysml.interpreter/byte_codegen.hpp"
#include "sysml.interpreter/classification.hpp"
#include "sysml.interpreter/compiler.hpp"
#include "sysml.interpreter/tests/expression_fixture.hpp"
#include "sysml.interpreter/tests/linked_library_fixture.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.linker/tests/link_fixture.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml::vm {
namespace {

using sysml::testing::CollectedDiagnostics;

// The model around every expression: the names that the expressions use.
constexpr std::string_view model_text = R"(package M {
  private import ScalarValues::*;
  metadata def Safety;
  part def Vehicle;
  part def Car :> Vehicle;
  part causations : Car { @Safety; }
  part plain;
  attribute x = {};
})";

class LinkedExpressionTest : public LinkedLibraryTest {
 protected:
  // The model with `x` bound to the expression, linked; a syntax problem fails the test, and so does
  // a link problem unless the caller collects them. Returns x's value expression.
  const Expression& model(std::string_view expression, std::vector<std::string>* link_lines = nullptr) {
    std::string text(model_text);
    text.replace(text.find("{};"), 3, std::string(expression) + ";");
    build(text, link_lines, expression);
    const Element* x = find("x");
    EXPECT_NE(x, nullptr) << expression;
    return x->cast<Feature>().feature_value_expression()->cast<Expression>();
  }

  std::string evaluate(std::string_view expression) {
    return vm::testing::outcome(compiler->evaluate_to_report(model(expression), {.stdlib = cache.get()}));
  }

  std::unique_ptr<Compiler> compiler = Compiler::create();
};

TEST_F(LinkedExpressionTest, TheLibraryIsComplete) {
  EXPECT_TRUE(syntax->diagnostics().empty());
  EXPECT_TRUE(cache->all_complete());
}

TEST_F(LinkedExpressionTest, ClassificationOfValues) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const std::vector<Case> cases{
      {"1 istype Integer", "bool true"},
      {"1 istype ScalarValues::Real", "bool true"},
      {"1 hastype Integer", "bool true"},
      {"1 hastype Real", "bool false"},
      {"1.5 istype Integer", "bool false"},
      {"1.5 istype Rational", "bool true"},
      {"* istype Positive", "bool true"},
      {"true istype Boolean", "bool true"},
      {R"("a" istype String)", "bool true"},
      {"(1 .. 3) istype Integer", "bool true"},
      {"null istype Integer", "bool false"},
      {R"((1, "a") istype Integer)", "bool false"},
      {R"((1, "a") @ Integer)", "bool true"},
      {R"(("a", "b") @ Integer)", "bool false"},
      {R"((1, "a", 2) as Integer)", "array [1, 2]"},
      {R"((1, "a") as String)", R"(string "a")"},
      {R"("a" as Integer)", "null"},
      {"1 istype Vehicle", "bool false"},
  };
  for (const auto& c : cases) EXPECT_EQ(evaluate(c.text), c.expected) << c.text;

  // An unresolved type is the linker's error; the compiler then sees no type argument.
  std::vector<std::string> link_lines;
  const Expression& unresolved = model("1 istype Missing", &link_lines);
  ASSERT_EQ(link_lines.size(), 1u);
  EXPECT_NE(link_lines[0].find("reference-error: No "), std::string::npos) << link_lines[0];
  EXPECT_EQ(vm::testing::outcome(compiler->evaluate_to_report(unresolved, {.stdlib = cache.get()})),
            "no value | error model-error: Invalid classification expression - missing type argument");
}

TEST_F(LinkedExpressionTest, MetadataAndBoundMetaclasses) {
  // The metadata of an element: what annotates it, then its bound metaclass from the library.
  const std::string_view usage = "SysML::Usage";
  std::string bound_causations;
  {
    auto value = evaluate(fmt::format("causations meta {}", usage));
    const Element* causations = find("causations");
    ASSERT_NE(causations, nullptr);
    bound_causations = fmt::format("metaclass <Metaclass of {}>", element_path(*causations));
    EXPECT_EQ(value, bound_causations);
  }
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"causations @@ SysML::Usage", "bool true"},
      {"causations @@ SysML::PartUsage", "bool true"},
      {"causations @@ SysML::ActionUsage", "bool false"},
      {"causations meta SysML::ActionUsage", "null"},
      {"causations @@ Safety", "bool true"},
      {"plain @@ Safety", "bool false"},
      {"plain @@ SysML::Usage", "bool true"},
      {"causations.metadata istype SysML::Usage", "bool false"},
      {"causations.metadata @ Safety", "bool true"},
      {"Vehicle @@ SysML::PartDefinition", "bool true"},
      {"Vehicle @@ SysML::Usage", "bool false"},
  };
  for (const auto& c : cases) EXPECT_EQ(evaluate(c.text), c.expected) << c.text;

  // The metadata usage itself passes a cast to its definition; the bound metaclass does not.
  auto safety = evaluate("causations meta Safety");
  const Element* causations = find("causations");
  ASSERT_NE(causations, nullptr);
  const Element* annotation = causations->cast<Namespace>().children().related_elements()[0];
  ASSERT_NE(annotation, nullptr);
  EXPECT_EQ(safety, "element " + element_path(*annotation));
  EXPECT_EQ(evaluate("causations.metadata"),
            fmt::format("array [{}, <Metaclass of {}>]", element_path(*annotation),
                        element_path(*find("causations"))));
}

TEST_F(LinkedExpressionTest, ReferencesChainsAndCallsOfTheSmallModel) {
  // A resolved name is a feature access, a dotted path a feature chain, a call an invocation; what
  // the linker cannot resolve reaches the compiler as unlinked.
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {"causations", "element M::causations"},
      {"causations istype Car", "bool true"},
      {"if true ? 1 else causations", "integer 1"},
      {"causations.plain", "no value | error reference-error: Cannot access values of an unlinked member"},
      {"size((1, 2))", "no value | error reference-error: Cannot call an unknown function"},
      {"SequenceFunctions::size((1, 2))", "integer 2"},
      {"(1, 2)->collect { in v; v }", "no value | error reference-error: Cannot call an unknown function"},
      {"(1, 2).?{ in v; v > 1 }",
       "no value | error unsupported-type: SelectExpression compilation is not supported"},
      {"(1, 2).{ in v; v }",
       "no value | error unsupported-type: CollectExpression compilation is not supported"},
  };
  for (const auto& [text, expected] : cases) {
    std::vector<std::string> link_lines;
    const Expression& e = model(text, &link_lines);
    EXPECT_EQ(vm::testing::outcome(compiler->evaluate_to_report(e, {.stdlib = cache.get()})), expected)
        << text;
  }
}

// Strings that each double the last stop at the budget of the evaluation: the join past it is a value
// error, not an allocation of gigabytes.
TEST_F(LinkedExpressionTest, StringsThatDoubleStopAtTheBudget) {
  std::string text =
      fmt::format("package S {{ attribute s0 = \"{}\";", std::string(std::size_t{1} << 16, 'a'));
  for (int i = 1; i <= 9; ++i) text += fmt::format(" attribute s{} = s{} + s{};", i, i - 1, i - 1);
  text += " }";
  build(text);
  auto evaluate = [&](std::string_view name) {
    const Expression* value = value_expression(find(name)->cast<Feature>());
    return compiler->evaluate_to_report(*value, {.stdlib = cache.get()});
  };
  auto full = evaluate("s8");
  ASSERT_TRUE(full.value);
  EXPECT_EQ(full.value->get_string().size(), max_string_bytes);
  auto beyond = evaluate("s9");
  ASSERT_FALSE(beyond.value) << "joined " << beyond.value->get_string().size() << " bytes";
  EXPECT_EQ(vm::testing::outcome(beyond),
            "no value | error value-error: Not enough memory for the string - too large");
}

TEST_F(LinkedExpressionTest, CompiledToCode) {
  // What is known at compile time folds into the constant of the "end"; a classification without
  // operand tests `self`, which only the running code knows.
  auto path = [&](std::string_view name) {
    const Element* element = find(name);
    return element == nullptr ? std::string("?") : fmt::format("'M'::'{}' ({})", name, fmt::ptr(element));
  };
  struct Case {
    std::string_view text;
    std::vector<std::string> lines;
  };
  std::string listing;
  auto compile = [&](std::string_view text) -> const std::string& {
    const Expression& e = model(text);
    Script script;
    ByteCodegen gen{script};
    auto report = compiler->compile_report(gen, e, {.stdlib = cache.get()});
    if (report.fatal) return listing = vm::testing::outcome(std::nullopt, report.diagnostics);
    EXPECT_TRUE(script.find(ElementRef{e})) << text;
    return listing = script.to_string().value_or("listing failed");
  };
  auto lines = [](std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& part : parts) out += part + "\n";
    return out;
  };
  EXPECT_EQ(compile("(1 + 2) * 3 .. 10"), "== end -> [9..10] ==\n");
  EXPECT_EQ(compile("causations @@ SysML::Usage"), "== end -> true ==\n");
  compile("if @Vehicle ? 1 else 2");
  EXPECT_EQ(listing, lines({"type_test temp[0x0000001] = self @ " + path("Vehicle"),
                            "jump_if_not temp[0x0000001] to 36", "assign temp[0x0000000] = 1", "jump 45",
                            "assign temp[0x0000000] = 2", "== end -> temp[0x0000000] =="}));
  // A known right operand after a run-time left one is still tested by the code.
  compile("istype Car or false");
  EXPECT_EQ(listing,
            lines({"is_type temp[0x0000001] = self istype " + path("Car"), "jump_if temp[0x0000001] to 45",
                   "jump_if false to 45", "assign temp[0x0000000] = false", "jump 54",
                   "assign temp[0x0000000] = true", "== end -> temp[0x0000000] =="}));
  compile("(as Vehicle) ?? 5");
  EXPECT_EQ(listing, lines({"type_cast temp[0x0000001] = self as " + path("Vehicle"),
                            "jump_if_null temp[0x0000001] to 36", "assign temp[0x0000000] = temp[0x0000001]",
                            "jump 45", "assign temp[0x0000000] = 5", "== end -> temp[0x0000000] =="}));
  compile("(1, hastype Car)#(2)");
  EXPECT_EQ(listing,
            lines({"has_type temp[0x0000002] = self hastype " + path("Car"),
                   "concat temp[0x0000001] = (1, temp[0x0000002])",
                   "get_indexed temp[0x0000000] = temp[0x0000001] at 2", "== end -> temp[0x0000000] =="}));
  compile("1 istype Integer and @Car");
  EXPECT_EQ(listing, lines({"type_test temp[0x0000001] = self @ " + path("Car"),
                            "jump_if_not temp[0x0000001] to 36", "assign temp[0x0000000] = true", "jump 45",
                            "assign temp[0x0000000] = false", "== end -> temp[0x0000000] =="}));
  EXPECT_EQ(compile("\"a\" + 1"),
            "no value | error type-error: Invalid operator '+' for types 'string' and 'integer'");

  // The conditional's code is the generators' scheme after the condition's 13 bytes: its jump targets
  // moved by 13, its constants after the type's.
  const Expression& e = model("if @Vehicle ? 1 else 2");
  Script script;
  ByteCodegen gen{script};
  ASSERT_TRUE(compiler->compile(gen, e, {.stdlib = cache.get()}, {}));
  std::vector<int> code;
  for (std::byte b : script.code()) code.push_back(std::to_integer<int>(b));
  ASSERT_EQ(code.size(), 50u);
  EXPECT_EQ(std::vector<int>(code.begin() + 13, code.end()),
            (std::vector<int>{0x04, 0x01, 0, 0, 0x20, 0x24, 0, 0, 0,     //
                              0x01, 0,    0, 0, 0x20, 1,    0, 0, 0x10,  //
                              0x02, 0x2D, 0, 0, 0,                       //
                              0x01, 0,    0, 0, 0x20, 2,    0, 0, 0x10,  //
                              0x15, 0,    0, 0, 0x20}));
}

}  // namespace
}  // namespace norvex::sysml::vm

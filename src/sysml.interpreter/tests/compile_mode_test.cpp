// The compiler in compile mode: expressions written through ByteCodegen into scripts. Whatever is
// known at compile time is folded; `self` is the one run-time operand at the entry, reached here
// through classifications without operand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sysml.interpreter/byte_codegen.hpp"
#include "sysml.interpreter/tests/compiler_fixture.hpp"

namespace norvex::sysml::vm {
namespace {

class CompileModeTest : public testing::CompilerFixture {
 protected:
  Script script;
  ByteCodegen gen{script};

  // The listing of the code compiled for the expression, or its diagnostics.
  std::string compile(std::string_view text) {
    Expression& e = reader.read_as_value(text);
    auto report = compiler->compile_report(gen, e, {.stdlib = cached.get()});
    if (report.fatal) return testing::outcome(std::nullopt, report.diagnostics);
    auto frame = script.find(ElementRef{e});
    EXPECT_TRUE(frame) << text;
    Script alone;
    ByteCodegen again{alone};
    EXPECT_TRUE(compiler->compile(again, e, {.stdlib = cached.get()}, {}));
    return alone.to_string().value();
  }

  std::string path(const Element& element, std::string_view package) {
    return fmt::format("'{}'::'{}' ({})", package, element.name()->view(), fmt::ptr(&element));
  }
};

TEST_F(CompileModeTest, ExpressionsAsCode) {
  std::string v = path(vehicle, "Model"), c = path(car, "Model"), b = path(boolean, "ScalarValues");
  struct Case {
    std::string_view text;
    std::string listing;
  };
  const std::vector<Case> cases{
      {"1 + 2", "== end -> 3 ==\n"},
      {"false and @Car", "== end -> false ==\n"},
      {"@Vehicle", "type_test temp[0x0000000] = self @ " + v + "\n== end -> temp[0x0000000] ==\n"},
      {"if @Vehicle ? 1 else 2", "type_test temp[0x0000001] = self @ " + v +
                                     "\n"
                                     "jump_if_not temp[0x0000001] to 36\n"
                                     "assign temp[0x0000000] = 1\n"
                                     "jump 45\n"
                                     "assign temp[0x0000000] = 2\n"
                                     "== end -> temp[0x0000000] ==\n"},
      {"@Vehicle and @Car", "type_test temp[0x0000001] = self @ " + v +
                                "\n"
                                "jump_if_not temp[0x0000001] to 58\n"
                                "type_test temp[0x0000001] = self @ " +
                                c +
                                "\n"
                                "jump_if_not temp[0x0000001] to 58\n"
                                "assign temp[0x0000000] = true\n"
                                "jump 67\n"
                                "assign temp[0x0000000] = false\n"
                                "== end -> temp[0x0000000] ==\n"},
      {"@Vehicle or @Car", "type_test temp[0x0000001] = self @ " + v +
                               "\n"
                               "jump_if temp[0x0000001] to 58\n"
                               "type_test temp[0x0000001] = self @ " +
                               c +
                               "\n"
                               "jump_if temp[0x0000001] to 58\n"
                               "assign temp[0x0000000] = false\n"
                               "jump 67\n"
                               "assign temp[0x0000000] = true\n"
                               "== end -> temp[0x0000000] ==\n"},
      {"@Vehicle implies @Car", "type_test temp[0x0000001] = self @ " + v +
                                    "\n"
                                    "jump_if_not temp[0x0000001] to 58\n"
                                    "type_test temp[0x0000001] = self @ " +
                                    c +
                                    "\n"
                                    "jump_if temp[0x0000001] to 58\n"
                                    "assign temp[0x0000000] = false\n"
                                    "jump 67\n"
                                    "assign temp[0x0000000] = true\n"
                                    "== end -> temp[0x0000000] ==\n"},
      // The left value does not decide: the result is the truth of the right operand.
      {"true and @Car", "type_test temp[0x0000001] = self @ " + c +
                            "\n"
                            "jump_if_not temp[0x0000001] to 36\n"
                            "assign temp[0x0000000] = true\n"
                            "jump 45\n"
                            "assign temp[0x0000000] = false\n"
                            "== end -> temp[0x0000000] ==\n"},
      {"(as Vehicle) ?? 5", "type_cast temp[0x0000001] = self as " + v +
                                "\n"
                                "jump_if_null temp[0x0000001] to 36\n"
                                "assign temp[0x0000000] = temp[0x0000001]\n"
                                "jump 45\n"
                                "assign temp[0x0000000] = 5\n"
                                "== end -> temp[0x0000000] ==\n"},
      {"(1, @Vehicle)", "type_test temp[0x0000001] = self @ " + v +
                            "\n"
                            "concat temp[0x0000000] = (1, temp[0x0000001])\n"
                            "== end -> temp[0x0000000] ==\n"},
      {"(@Vehicle, 1)#(2)", "type_test temp[0x0000002] = self @ " + v +
                                "\n"
                                "concat temp[0x0000001] = (temp[0x0000002], 1)\n"
                                "get_indexed temp[0x0000000] = temp[0x0000001] at 2\n"
                                "== end -> temp[0x0000000] ==\n"},
      {"-(as Vehicle) / 2", "type_cast temp[0x0000002] = self as " + v +
                                "\n"
                                "operator_validated temp[0x0000001] = temp[0x0000002] - null\n"
                                "operator temp[0x0000000] = temp[0x0000001] / 2\n"
                                "== end -> temp[0x0000000] ==\n"},
      {"(@Vehicle) istype Boolean", "type_test temp[0x0000001] = self @ " + v +
                                        "\n"
                                        "is_type temp[0x0000000] = temp[0x0000001] istype " +
                                        b +
                                        "\n"
                                        "== end -> temp[0x0000000] ==\n"},
      {"(as Vehicle) meta Car", "type_cast temp[0x0000001] = self as " + v +
                                    "\n"
                                    "meta_cast temp[0x0000000] = temp[0x0000001] @@ " +
                                    c +
                                    "\n"
                                    "== end -> temp[0x0000000] ==\n"},
      {"(as Vehicle) hastype Car", "type_cast temp[0x0000001] = self as " + v +
                                       "\n"
                                       "has_type temp[0x0000000] = temp[0x0000001] hastype " +
                                       c +
                                       "\n"
                                       "== end -> temp[0x0000000] ==\n"},
  };
  for (const auto& k : cases) EXPECT_EQ(compile(k.text), k.listing) << k.text;
}

TEST_F(CompileModeTest, TheCodeOfAFailedEntryIsDiscarded) {
  Expression& good = reader.read_as_value("@Vehicle");
  Expression& bad = reader.read_as_value("(as Vehicle) ?? (\"a\" + 1)");
  ASSERT_TRUE(compiler->compile(gen, good, {.stdlib = cached.get()}, {}));
  auto size = script.code().size();
  auto constants = script.constants().size();
  auto report = compiler->compile_report(gen, bad, {.stdlib = cached.get()});
  EXPECT_EQ(testing::outcome(std::nullopt, report.diagnostics),
            "no value | error type-error: Invalid operator '+' for types 'string' and 'integer'");
  EXPECT_TRUE(report.fatal);
  EXPECT_EQ(script.code().size(), size);
  EXPECT_EQ(script.constants().size(), constants);
  EXPECT_TRUE(script.find(ElementRef{good}));
  EXPECT_FALSE(script.find(ElementRef{bad}));
  EXPECT_EQ(compile("f(1)"), "no value | error reference-error: Cannot call an unknown function");

  // Too many compile-time steps: "Compiling".
  compiler->set_max_steps(2);
  EXPECT_EQ(
      compile("@Vehicle and @Car"),
      "no value | error expression-error: Compiling expression took too long, try increasing the evaluation "
      "step limit unless the expression contains infinite recursion");
}

TEST_F(CompileModeTest, AFoldedExpressionIsOneEnd) {
  Expression& e = parse("(1 + 2) * 3 - 2");
  ASSERT_TRUE(compiler->compile(gen, e, {}, {}));
  std::vector<int> code;
  for (std::byte b : script.code()) code.push_back(std::to_integer<int>(b));
  EXPECT_EQ(code, (std::vector<int>{0x15, 0, 0, 0, 0x10}));
  ASSERT_EQ(script.constants().size(), 1u);
  EXPECT_EQ(script.constants()[0].get_integer(), 7);
  EXPECT_EQ(gen.result_type(), (StaticType{StaticKind::integer, MultiplicityClass::one}));
}

TEST_F(CompileModeTest, AFeatureWithoutValueIsItsOwnConstant) {
  auto& feature = named<AttributeUsage>("bare");
  EXPECT_TRUE(compiler->compile(gen, feature, {}, {}));
  EXPECT_EQ(script.to_string().value(), fmt::format("== end -> 'bare' ({}) ==\n", fmt::ptr(&feature)));
  EXPECT_EQ(script.find(ElementRef{feature})->cursor.position(), 0u);
}

}  // namespace
}  // namespace norvex::sysml::vm

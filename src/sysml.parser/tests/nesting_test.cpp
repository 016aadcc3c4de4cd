// Deep nesting: texts nested 100,000 levels deep build into their whole model, dump and report on a
// thread with a 512 KiB stack, so no walk of the build or the dump recurses on the machine stack, and
// no walk slows down with the depth of hidden syntax (deep parentheses took minutes to build).
#include <gtest/gtest.h>

#include <algorithm>

#include "basic_parser/diagnostic_format.hpp"
#include "sysml.parser/tests/model_text.hpp"
#include "testing/nested_text.hpp"
#include "testing/small_stack.hpp"

namespace norvex::sysml::testing {
namespace {

constexpr std::size_t deep = 100000;

// What a nested text built into: live elements, the deepest nesting of the one-line dump, the nodes the
// dump wrote, and the diagnostics.
struct Outcome {
  std::size_t elements = 0;
  std::size_t dump_depth = 0;
  std::size_t dump_nodes = 0;
  std::size_t diagnostics = 0;
  std::size_t formatted_lines = 0;
};

Outcome build_nested(const std::string& text, bool kerml) {
  const Built built = build_text(text, kerml);
  Outcome out;
  for (auto it = built.document().elements_with_subtypes(Types::Element).begin(); it != std::default_sentinel;
       ++it)
    ++out.elements;
  SexpOptions options;
  options.indent = 0;
  std::size_t level = 0;
  for (const char c : sexp(built.root(), options)) {
    if (c == '(') {
      ++out.dump_nodes;
      out.dump_depth = std::max(out.dump_depth, ++level);
    }
    if (c == ')') --level;
  }
  out.diagnostics = built.diagnostics.size();
  const DiagnosticContext context{"nested", text, nullptr, nullptr};
  const std::string formatted = format_diagnostics(built.diagnostics, context, DiagnosticFormatOptions{});
  out.formatted_lines = static_cast<std::size_t>(std::count(formatted.begin(), formatted.end(), '\n'));
  return out;
}

struct Shape {
  const char* name;
  bool kerml;
  norvex::testing::NestedText nested;
  std::size_t diagnostics;
  // Whether a level adds elements; parentheses only nest hidden syntax around the one they hold.
  bool grows;

  std::string text(std::size_t levels) const { return nested.text(levels); }
};

const Shape shapes[] = {
    {"packages", false, {"", "package a {", "", "}", ""}, 0, true},
    {"parts", false, {"", "part a {", "", "}", ""}, 0, true},
    {"parts_with_a_syntax_error_inside", false, {"", "part a {", "part b : ;", "}", ""}, 1, true},
    {"kerml_packages", true, {"", "package a {", "", "}", ""}, 0, true},
    {"kerml_classes_with_features", true, {"", "class a { feature f; ", "", "}", ""}, 0, true},
    {"conditional_expressions", false, {"attribute x = ", "if true ? 1 else ", "0", "", ";"}, 0, true},
    {"sums", false, {"attribute x = ", "", "1", " + 1", ";"}, 0, true},
    {"feature_chain", false, {"part p :> ", "", "a", ".a", ";"}, 0, true},
    {"parentheses", false, {"attribute x = ", "(", "1", ")", ";"}, 0, false},
};

class DeepNesting : public ::testing::TestWithParam<Shape> {};

// Each level of a shape adds the same elements and the same dump nesting, so a deep text's outcome is
// the shallow one's extended linearly: nothing is dropped at depth, and the diagnostics do not grow.
TEST_P(DeepNesting, BuildsTheWholeModelOnASmallStack) {
  const Shape& shape = GetParam();
  Outcome one;
  Outcome two;
  Outcome many;
  norvex::testing::run_with_stack(norvex::testing::small_stack_bytes, [&] {
    one = build_nested(shape.text(1), shape.kerml);
    two = build_nested(shape.text(2), shape.kerml);
    many = build_nested(shape.text(deep), shape.kerml);
  });
  const auto extended = [&](std::size_t Outcome::*field) {
    return one.*field + (deep - 1) * (two.*field - one.*field);
  };
  ASSERT_EQ(two.elements > one.elements, shape.grows);
  EXPECT_EQ(many.elements, extended(&Outcome::elements));
  EXPECT_EQ(many.dump_nodes, many.elements) << "the dump reaches every element";
  EXPECT_EQ(many.dump_depth, extended(&Outcome::dump_depth));
  EXPECT_EQ(one.diagnostics, shape.diagnostics);
  EXPECT_EQ(many.diagnostics, shape.diagnostics);
  EXPECT_EQ(many.formatted_lines, one.formatted_lines);
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepNesting, ::testing::ValuesIn(shapes),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace norvex::sysml::testing

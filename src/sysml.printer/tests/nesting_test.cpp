// Deep nesting through the printer: models as deep as the printer prints (hundreds of levels) print from a
// thread with a 512 KiB stack and build into the same model again; models nested 100,000 levels deep are
// refused with a clear error instead of exhausting the stack or the memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "sysml.printer/tests/round_trip.hpp"
#include "testing/nested_text.hpp"
#include "testing/small_stack.hpp"

namespace norvex::sysml::testing {
namespace {

// Deep enough for every shape to need more stack than the caller's, shallow enough to be printable.
constexpr std::size_t printable = 600;
constexpr std::size_t deep = 100000;

struct Shape {
  const char* name;
  bool kerml;
  norvex::testing::NestedText nested;
  // Whether the levels nest the model's tree (a chain of features and parentheses do not).
  bool nests;

  std::string text(std::size_t levels) const { return nested.text(levels); }
};

const Shape shapes[] = {
    {"packages", false, {"", "package a {", "", "}", ""}, true},
    {"parts", false, {"", "part a {", "", "}", ""}, true},
    {"kerml_classes_with_features", true, {"", "class a { feature f; ", "", "}", ""}, true},
    {"conditional_expressions", false, {"attribute x = ", "if true ? 1 else ", "0", "", ";"}, true},
    {"sums", false, {"attribute x = ", "", "1", " + 1", ";"}, true},
    {"feature_chain", false, {"part p :> ", "", "a", ".a", ";"}, false},
    {"parentheses", false, {"attribute x = ", "(", "1", ")", ";"}, false},
};

class DeepNesting : public ::testing::TestWithParam<Shape> {};

struct Printed {
  bool clean = false;
  bool same = false;
  std::string refusal;
};

// Prints the text's model and builds the printed text again.
Printed round_trip(const std::string& text, bool kerml) {
  Printed out;
  const BuiltText built = build_text(text, kerml);
  try {
    const std::string printed = print_model(built.root(), kerml);
    const BuiltText again = build_text(printed, kerml);
    out.clean = built.diagnostics.diagnostics().empty() && again.diagnostics.diagnostics().empty();
    out.same = sexp(built.root()) == sexp(again.root());
  } catch (const std::length_error& error) {
    out.refusal = error.what();
  }
  return out;
}

// A model as deep as the printer prints round-trips; 100,000 levels of a shape that nests the model's tree
// are refused, and of one that does not (a long chain, deep parentheses) round-trip too.
TEST_P(DeepNesting, PrintsOnASmallStackUpToTheLimit) {
  const Shape& shape = GetParam();
  Printed printable_result;
  Printed deep_result;
  norvex::testing::run_with_stack(norvex::testing::small_stack_bytes, [&] {
    printable_result = round_trip(shape.text(printable), shape.kerml);
    deep_result = round_trip(shape.text(deep), shape.kerml);
  });
  EXPECT_TRUE(printable_result.clean);
  EXPECT_TRUE(printable_result.same) << "the printed model differs";
  if (shape.nests) {
    EXPECT_THAT(deep_result.refusal, ::testing::HasSubstr("more than the 4096 that can be printed"));
  } else {
    EXPECT_TRUE(deep_result.clean && deep_result.same) << deep_result.refusal;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepNesting, ::testing::ValuesIn(shapes),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace norvex::sysml::testing

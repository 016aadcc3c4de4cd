// Deep nesting through linking and semantic analysis: texts nested 100,000 levels deep are linked and
// analysed against the standard library, then invalidated, on a thread with a 512 KiB stack, so no step
// of the worker, the linker or the reset recurses on the machine stack as deep as the model.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sysml.sema/tests/sema_fixture.hpp"
#include "testing/nested_text.hpp"
#include "testing/small_stack.hpp"

namespace norvex::sysml::testing {
namespace {

constexpr std::size_t deep = 100000;

struct Shape {
  const char* name;
  norvex::testing::NestedText nested;

  std::string text(std::size_t levels) const { return nested.text(levels); }
};

const Shape shapes[] = {
    {"packages", {"", "package a {", "", "}", ""}},
    {"parts", {"", "part a {", "", "}", ""}},
    {"parts_with_features", {"", "part a { attribute x; ", "", "}", ""}},
    {"conditional_expressions", {"attribute x = ", "if true ? 1 else ", "0", "", ";"}},
    {"sums", {"attribute x = ", "", "1", " + 1", ";"}},
    {"parentheses", {"attribute x = ", "(", "1", ")", ";"}},
};

struct Outcome {
  bool success = false;
  std::size_t diagnostics = 0;
};

Outcome analyse(const std::string& text) {
  Library& lib = library();
  BuildFromTextOptions options;
  options.index = lib.index;
  options.cache = lib.cache;
  auto result = build_from_text(options, text);
  Outcome out{result.success, result.diagnostics.size()};
  sema::invalidate_document(*result.document, [](Relationship&, const UnexpectedDifferentReference&) {});
  untie({result.document}, lib.documents);
  return out;
}

class DeepNesting : public ::testing::TestWithParam<Shape> {};

// The deep text analyses as the shallow one does: successfully, with the same diagnostics.
TEST_P(DeepNesting, AnalysesOnASmallStack) {
  const Shape& shape = GetParam();
  library();
  Outcome one;
  Outcome many;
  norvex::testing::run_with_stack(norvex::testing::small_stack_bytes, [&] {
    one = analyse(shape.text(1));
    many = analyse(shape.text(deep));
  });
  EXPECT_TRUE(one.success);
  EXPECT_EQ(many.success, one.success);
  EXPECT_EQ(many.diagnostics, one.diagnostics);
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepNesting, ::testing::ValuesIn(shapes),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace norvex::sysml::testing

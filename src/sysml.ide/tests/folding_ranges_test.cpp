// Folding ranges of small SysML texts: regions of nodes over three lines or more, whole block comments,
// runs of line comments, error nodes.

#include "basic_ide/features/folding_ranges.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tree_sitter/languages.hpp"

namespace norvex::ide {
namespace {

namespace lsp = protocol::lsp;

tree_sitter::Tree parse(std::string_view text) {
  tree_sitter::Parser parser;
  parser.set_language(tree_sitter::LanguageRef(tree_sitter_sysml()));
  return parser.parse_string(text).value();
}

// "start-end kind" per range.
std::vector<std::string> folds(std::string_view text) {
  std::pmr::monotonic_buffer_resource resource;
  std::vector<std::string> out;
  for (const lsp::FoldingRange& range : compute_folding_ranges(parse(text), &resource)) {
    EXPECT_FALSE(range.startCharacter || range.endCharacter || range.collapsedText);
    out.push_back(fmt::format("{}-{} {}", range.startLine, range.endLine,
                              range.kind == lsp::FoldingRangeKind::Comment  ? "comment"
                              : range.kind == lsp::FoldingRangeKind::Region ? "region"
                                                                            : "other"));
  }
  return out;
}

TEST(FoldingRanges, RangesOfSmallTexts) {
  struct Case {
    std::string_view text;
    std::vector<std::string> expected;
  };
  const Case cases[]{
      {"", {}},
      // Braces on consecutive lines give nothing; over three lines the last line stays visible.
      {"package P {\n}\n", {}},
      {"package P {\n  part a;\n}\n", {"0-1 region"}},
      // A package and its first member on one line: only the outer node folds.
      {"package P { part a {\n  part b;\n}\n}\n", {"0-2 region"}},
      // A member starting on a later row adds its own region.
      {"package P {\n  part a {\n    part b;\n  }\n}\n", {"0-3 region", "1-2 region"}},
      // Line comments with only blank lines between them fold together; a lone one never does.
      {"package P;\n\n\n// one\n\n// two\n", {"3-5 comment"}},
      {"// a\n// b\n// c\npackage P;\n", {"0-2 comment"}},
      {"// a\npart x;\n// b\n", {}},
      // A block note folds whole, its last line included.
      {"package P;\n//* a\n b\n c\n */\n", {"1-4 comment"}},
      // A comment element is a node like any other.
      {"package P;\n/* a\n b\n c\n */\n", {"1-3 region"}},
      // A run at the very end of the text is still reported.
      {"package P {\n  part a;\n}\n// x\n// y", {"0-1 region", "3-4 comment"}},
  };
  for (const Case& c : cases) EXPECT_EQ(folds(c.text), c.expected) << c.text;
}

TEST(FoldingRanges, ErrorNodesGiveNoRegionButTheirChildrenAreExamined) {
  struct Case {
    std::string_view text;
    std::vector<std::string> expected;
  };
  const Case cases[]{
      // A syntax error over rows 3 to 5 at the top level.
      {"part def A {\n  part b;\n}\n@@ ]\n ]\n ]\npart c;\n", {"0-1 region"}},
      // The error over rows 1 to 5 gives nothing, the parenthesised sequence inside it over rows 2 to 5 does.
      {"package Q {\n  part x = (\n  1, (\n  2,\n  3\n  ), ]]\n}\n", {"0-5 region", "2-4 region"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(parse(c.text).root_node().has_error()) << c.text;
    EXPECT_EQ(folds(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace norvex::ide

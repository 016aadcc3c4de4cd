#include <gtest/gtest.h>

#include "parse_helpers.hpp"

using namespace tree_sitter;
using namespace tree_sitter::testing;

namespace {

// The tokens of a parse in source order as "TYPE text" for named tokens and the text alone for
// keywords and punctuation; tokens inserted by error recovery are left out.
std::vector<std::string> tokens(const Tree& tree, std::string_view source) {
  std::vector<std::string> out;
  TreeCursor cursor(tree.root_node());
  while (true) {
    const Node node = cursor.current_node();
    if (node.child_count() == 0) {
      if (!node.is_missing() && node.end_byte() > node.start_byte()) {
        if (node.is_named())
          out.push_back(std::string(node.type()) + " " + std::string(node.text(source)));
        else
          out.push_back(std::string(node.text(source)));
      }
    } else if (cursor.goto_first_child()) {
      continue;
    }
    while (!cursor.goto_next_sibling())
      if (!cursor.goto_parent()) return out;
  }
}

// Each case of data/kerml-tokens is a text and its tokens, one a line, a line feed inside a token
// written as U+23CE. "(error)" before the tokens marks a text that does not parse cleanly; error
// recovery may then drop or regroup what follows the bad token, so only the leading tokens are fixed.
class KermlLexical : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(KermlLexical, FormsTokens) {
  const CorpusCase& c = GetParam();
  std::vector<std::string> expected;
  std::istringstream lines(c.expected);
  bool clean = true;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (line == "(error)") {
      clean = false;
      continue;
    }
    for (std::size_t at; (at = line.find("\u23CE")) != std::string::npos;) line.replace(at, 3, "\n");
    expected.push_back(line);
  }
  const auto tree = parse_kerml(c.input);
  const auto found = tokens(tree, c.input);
  if (clean) {
    EXPECT_EQ(syntax_errors(tree, c.input), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(found, expected) << c.name;
  } else {
    EXPECT_TRUE(tree.root_node().has_error()) << c.name;
    ASSERT_GE(found.size(), expected.size()) << c.name;
    EXPECT_EQ(std::vector<std::string>(found.begin(), found.begin() + expected.size()), expected) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Tokens, KermlLexical, ::testing::ValuesIn(read_corpus(test_data("kerml-tokens"))),
                         [](const auto& info) {
                           return corpus_case_name(info.param) + "_" + std::to_string(info.index);
                         });

TEST(KermlLexical, EmptyTextIsAnEmptyNamespace) {
  const auto tree = parse_kerml("");
  EXPECT_EQ(sexp(tree.root_node()), "(Namespace)");
}

}  // namespace

#include "parse_helpers.hpp"

#include <gtest/gtest.h>

using namespace tree_sitter;
using namespace tree_sitter::testing;

namespace {

// The tokens of a parse in source order as "TYPE text" for named tokens and the text alone for
// keywords and punctuation; tokens inserted by error recovery are left out.
std::vector<std::string> tokens(const Tree &tree, std::string_view source) {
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

struct LexicalCase {
  std::string_view input;
  std::vector<std::string> expected;
  bool clean;
};

const LexicalCase kLexicalCases[] = {
    // Quoted names: an escaped quote continues the name, unless the text ends first.
    {"type 'a\\'b';", {"type", "NAME 'a\\'b'", ";"}, true},
    {"type 'a\\'", {"type", "NAME 'a\\'"}, false},
    {"type 'a\nb';", {"type"}, false},
    {"type 'a\\\nb';", {"type"}, false},
    {"type 'part';", {"type", "NAME 'part'", ";"}, true},
    // Keywords are whole lower-case words.
    {"type abstractx;", {"type", "NAME abstractx", ";"}, true},
    {"type Abstract;", {"type", "NAME Abstract", ";"}, true},
    {"abstract type T;", {"abstract", "type", "NAME T", ";"}, true},
    {"type type;", {"type", "type", ";"}, false},
    // Numbers.
    {"feature x = 1.e5;", {"feature", "NAME x", "=", "DECIMAL_VALUE 1", ".", "NAME e5", ";"}, true},
    {"feature x = 12.5E+07;", {"feature", "NAME x", "=", "REAL_VALUE 12.5E+07", ";"}, true},
    {"feature x = 1E-3;", {"feature", "NAME x", "=", "REAL_VALUE 1E-3", ";"}, true},
    {"feature x = .5;", {"feature", "NAME x", "=", "REAL_VALUE .5", ";"}, true},
    {"feature x = 1e+ 2;", {"feature", "NAME x", "=", "DECIMAL_VALUE 1", "NAME e", "+", "DECIMAL_VALUE 2", ";"}, false},
    {"feature x [0..*];", {"feature", "NAME x", "[", "DECIMAL_VALUE 0", "..", "*", "]", ";"}, true},
    // Strings span lines and keep escaped quotes.
    {"feature x = \"a\nb\";", {"feature", "NAME x", "=", "STRING_VALUE \"a\nb\"", ";"}, true},
    {"feature x = \"a\\\"b\";", {"feature", "NAME x", "=", "STRING_VALUE \"a\\\"b\"", ";"}, true},
    // Comments are members; elsewhere "/" is division.
    {"/* c */", {"REGULAR_COMMENT /* c */"}, true},
    {"/*/ x */", {"REGULAR_COMMENT /*/ x */"}, true},
    {"/**/", {"REGULAR_COMMENT /**/"}, true},
    {"feature x = 4 /* 2;", {"feature", "NAME x", "=", "DECIMAL_VALUE 4", "/", "*", "DECIMAL_VALUE 2", ";"}, false},
    // Notes are extras; an unclosed "//*" falls back to a two-character note.
    {"// note\ntype T;", {"SINGLE_LINE_NOTE // note", "type", "NAME T", ";"}, true},
    {"//* a\n b */ type T;", {"MULTILINE_NOTE //* a\n b */", "type", "NAME T", ";"}, true},
    {"//**/type T;", {"MULTILINE_NOTE //**/", "type", "NAME T", ";"}, true},
    {"//* text", {"SINGLE_LINE_NOTE //", "*", "NAME text"}, false},
    {"type // a\r\nT;", {"type", "SINGLE_LINE_NOTE // a", "NAME T", ";"}, true},
    // Only ASCII white space separates tokens.
    {"type\t\x0B\x0CT;", {"type", "NAME T", ";"}, true},
    {"type \xC3\xA9;", {"type"}, false},
    // Punctuation takes the longest match.
    {"feature x :>> y;", {"feature", "NAME x", ":>>", "NAME y", ";"}, true},
    {"feature x ::> y;", {"feature", "NAME x", "::>", "NAME y", ";"}, true},
    {"feature x = a === b;", {"feature", "NAME x", "=", "NAME a", "===", "NAME b", ";"}, true},
    {"feature x = a !== b;", {"feature", "NAME x", "=", "NAME a", "!==", "NAME b", ";"}, true},
    {"feature x = a ?? b;", {"feature", "NAME x", "=", "NAME a", "??", "NAME b", ";"}, true},
    {"feature x = a.?{b};", {"feature", "NAME x", "=", "NAME a", ".?", "{", "NAME b", "}", ";"}, true},
    {"feature x = $::a::b;", {"feature", "NAME x", "=", "$", "::", "NAME a", "::", "NAME b", ";"}, true},
};


void PrintTo(const LexicalCase &c, std::ostream *os) { *os << c.input; }

class KermlLexical : public ::testing::TestWithParam<LexicalCase> {};

TEST_P(KermlLexical, FormsTokens) {
  const LexicalCase &c = GetParam();
  const auto tree = parse_kerml(c.input);
  const auto found = tokens(tree, c.input);
  if (c.clean) {
    EXPECT_EQ(syntax_errors(tree, c.input), std::vector<std::string>{}) << c.input;
    EXPECT_EQ(found, c.expected) << c.input;
  } else {
    EXPECT_TRUE(tree.root_node().has_error()) << c.input;
    // Error recovery may drop or regroup what follows a bad token; the leading tokens are fixed.
    ASSERT_GE(found.size(), c.expected.size()) << c.input;
    EXPECT_EQ(std::vector<std::string>(found.begin(), found.begin() + c.expected.size()), c.expected) << c.input;
  }
}

INSTANTIATE_TEST_SUITE_P(Tokens, KermlLexical, ::testing::ValuesIn(kLexicalCases));

TEST(KermlLexical, EmptyTextIsAnEmptyNamespace) {
  const auto tree = parse_kerml("");
  EXPECT_EQ(sexp(tree.root_node()), "(Namespace)");
}

} // namespace

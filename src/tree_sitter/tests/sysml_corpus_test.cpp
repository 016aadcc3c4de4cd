#include "sysml_helpers.hpp"

#include <gtest/gtest.h>

using namespace tree_sitter::testing;

namespace {

// Each case of data/sysml-corpus is an input and the tree it must parse to, with the text of named
// leaves and the tokens that carry a field.
class SysmlCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(SysmlCorpus, ParsesToExpectedTree) {
  const CorpusCase &c = GetParam();
  const auto tree = parse_sysml(c.input);
  EXPECT_EQ(normalise_sexp(detailed_sexp(tree.root_node(), c.input)), normalise_sexp(c.expected))
      << c.file << ": " << c.name;
}

std::string case_name(const ::testing::TestParamInfo<CorpusCase> &info) {
  return corpus_case_name(info.param) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, SysmlCorpus, ::testing::ValuesIn(read_corpus(test_data("sysml-corpus"))),
                         case_name);

// Every keyword is reserved: where a name may stand, a word spelled like a keyword is that keyword,
// and only its quoted form is a name.
TEST(SysmlKeywords, KeywordsAreReservedWhereNamesMayStand) {
  struct Case {
    std::string_view text;
    bool clean;
  };
  const Case cases[] = {
      {"part part;", false}, {"part 'part';", true}, {"attribute def def;", false},
      {"part class;", true}, {"part Part;", true},   {"part parts;", true},
      {"part p : action;", false},
  };
  for (const auto &c : cases) {
    const auto tree = parse_sysml(c.text);
    EXPECT_EQ(syntax_errors(tree, c.text).empty(), c.clean) << c.text;
  }
}

} // namespace

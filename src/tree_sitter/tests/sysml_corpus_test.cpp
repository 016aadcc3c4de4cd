#include <gtest/gtest.h>

#include "sysml_helpers.hpp"

using namespace tree_sitter;
using namespace tree_sitter::testing;

namespace {

// Each case of data/sysml-corpus is an input and the tree it must parse to, with the text of named
// leaves and the tokens that carry a field.
class SysmlCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(SysmlCorpus, ParsesToExpectedTree) {
  const CorpusCase& c = GetParam();
  const auto tree = parse_sysml(c.input);
  EXPECT_EQ(normalise_sexp(detailed_sexp(tree.root_node(), c.input)), normalise_sexp(c.expected))
      << c.file << ": " << c.name;
}

std::string case_name(const ::testing::TestParamInfo<CorpusCase>& info) {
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
      {"part part;", false}, {"part 'part';", true}, {"attribute def def;", false}, {"part class;", true},
      {"part Part;", true},  {"part parts;", true},  {"part p : action;", false},
  };
  for (const auto& c : cases) {
    const auto tree = parse_sysml(c.text);
    EXPECT_EQ(syntax_errors(tree, c.text).empty(), c.clean) << c.text;
  }
}

// An enumeration value is a node whose only child is its keyword, so that a reader finds the value as
// the node's first child wherever the grammar produced it.
TEST(SysmlEnumerations, EveryKindNodeHoldsExactlyItsKeyword) {
  struct Case {
    std::string_view text;
    std::string_view kind;
    std::string_view keyword;
  };
  const Case cases[] = {
      {"private part p;", "VisibilityKind", "private"},
      {"part def P { in x; }", "FeatureDirectionKind", "in"},
      {"timeslice part p;", "PortionKind", "timeslice"},
      {"action a { accept after 5; }", "TriggerKind", "after"},
      {"action a { accept when b; }", "TriggerKind", "when"},
      {"state s { exit; }", "StateSubactionKind", "exit"},
      {"state s { state a; accept E then b; }", "TransitionFeatureKind", "accept"},
      {"action a { decide; if g then b; }", "TransitionFeatureKind", "if"},
      {"state s { transition first a do b then c; }", "TransitionFeatureKind", "do"},
      {"requirement r { assume constraint c; }", "RequirementConstraintKind", "assume"},
  };
  for (const auto& c : cases) {
    const auto tree = parse_sysml(c.text);
    ASSERT_TRUE(syntax_errors(tree, c.text).empty()) << c.text;
    std::size_t found = 0;
    TreeCursor cursor(tree.root_node());
    for (bool more = true; more;) {
      const Node node = cursor.current_node();
      if (node.type() == c.kind) {
        ++found;
        ASSERT_EQ(node.child_count(), 1u) << c.text;
        const Node keyword = *node.child(0);
        EXPECT_FALSE(keyword.is_named()) << c.text;
        EXPECT_EQ(keyword.type(), c.keyword) << c.text;
      }
      if (cursor.goto_first_child()) continue;
      while (!(more = cursor.goto_next_sibling()) && cursor.goto_parent()) {
      }
    }
    EXPECT_EQ(found, 1u) << c.text;
  }
}

}  // namespace

#include "basic_parser/cst_navigation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tree_sitter/languages.hpp"

namespace norvex {
namespace {

class CstNavigation : public ::testing::Test {
 protected:
  void parse(std::string_view text) {
    source_ = text;
    tree_sitter::Parser parser;
    ASSERT_TRUE(parser.set_language(tree_sitter::LanguageRef(tree_sitter_sysml())));
    tree_ = parser.parse_string(source_);
    ASSERT_TRUE(tree_.has_value());
  }

  // The leaves of the tree in text order.
  std::vector<CstNode> leaves() const {
    std::vector<CstNode> found;
    tree_sitter::TreeCursor cursor(tree_->root_node());
    while (true) {
      if (cursor.goto_first_child()) continue;
      found.push_back(cursor.current_node());
      while (!cursor.goto_next_sibling()) {
        if (!cursor.goto_parent()) return found;
      }
    }
  }

  CstNode leaf(std::string_view text) const {
    for (const CstNode& node : leaves())
      if (node.text(source_) == text) return node;
    ADD_FAILURE() << "no leaf " << text;
    return tree_->root_node();
  }

  std::string text_of(const std::optional<CstNode>& node) const {
    return node ? std::string(node->text(source_)) : std::string("<none>");
  }

  std::string source_;
  std::optional<tree_sitter::Tree> tree_;
};

TEST_F(CstNavigation, NeighbouringTokensSkipNotesUnlessAskedFor) {
  parse("part def A { part a : //* n */ T; }");
  const CstNode type_name = leaf("T");
  const CstNode colon = leaf(":");
  EXPECT_EQ(text_of(previous_token(type_name)), ":");
  EXPECT_EQ(text_of(previous_token(type_name, TokenSearch{std::nullopt, true})), "//* n */");
  EXPECT_EQ(text_of(next_token(colon)), "T");
  EXPECT_EQ(text_of(next_token(colon, TokenSearch{std::nullopt, true})), "//* n */");
  EXPECT_EQ(text_of(next_token(type_name)), ";");
  EXPECT_EQ(text_of(previous_token(leaf("{"))), "A");

  const auto all = leaves();
  EXPECT_FALSE(previous_token(all.front()).has_value());
  EXPECT_FALSE(next_token(all.back()).has_value());
}

TEST_F(CstNavigation, AHintThatDoesNotEncloseTheNodeFallsBackToTheRoot) {
  parse("part def A { part a : //* n */ T; }");
  const CstNode type_name = leaf("T");
  const CstNode reference = *type_name.parent();
  ASSERT_EQ(reference.start_byte(), type_name.start_byte());
  EXPECT_EQ(text_of(previous_token(type_name, TokenSearch{reference, false})), ":");
  // A hint that encloses the node is used as given.
  const CstNode body_owner = *leaf("{").parent();
  EXPECT_EQ(text_of(previous_token(type_name, TokenSearch{body_owner, false})), ":");
  EXPECT_EQ(text_of(next_token(leaf("a"), TokenSearch{body_owner, false})), ":");
}

TEST_F(CstNavigation, SeeksWorkOnACallersCursorFromAnyPosition) {
  parse("part def A { part a; part b; }");
  tree_sitter::TreeCursor cursor(tree_->root_node());
  ASSERT_TRUE(seek_previous_token(cursor, leaf("b")));
  EXPECT_EQ(cursor.current_node().text(source_), "part");
  EXPECT_EQ(cursor.current_node().start_byte(), 21u);
  // From there (a node that does not hold the next target) the second attempt starts at the root.
  ASSERT_TRUE(seek_next_token(cursor, leaf("a")));
  EXPECT_EQ(cursor.current_node().text(source_), ";");
  EXPECT_FALSE(seek_next_token(cursor, leaves().back()));
}

TEST_F(CstNavigation, FirstAndLastTokensAndTheRoot) {
  parse("part def A { part a; }");
  const CstNode root = tree_->root_node();
  EXPECT_EQ(first_token(root).text(source_), "part");
  EXPECT_EQ(last_token(root).text(source_), "}");
  const CstNode a = leaf("a");
  EXPECT_EQ(first_token(a), a);
  EXPECT_EQ(last_token(a), a);
  EXPECT_EQ(tree_root(a), root);
  tree_sitter::TreeCursor cursor(root);
  goto_last_leaf(cursor);
  EXPECT_EQ(cursor.current_node().text(source_), "}");
  cursor.reset(root);
  goto_first_leaf(cursor);
  EXPECT_EQ(cursor.current_node().text(source_), "part");
}

TEST_F(CstNavigation, GotoNodeClimbsOrDescends) {
  parse("part def A { part a; part b; }");
  const CstNode a = leaf("a");
  const CstNode b = leaf("b");
  tree_sitter::TreeCursor cursor(tree_->root_node());
  ASSERT_TRUE(goto_node(cursor, a));
  EXPECT_EQ(cursor.current_node(), a);
  // From a, b is not above: the cursor starts again at the root.
  ASSERT_TRUE(goto_node(cursor, b));
  EXPECT_EQ(cursor.current_node(), b);
  ASSERT_TRUE(goto_node(cursor, tree_->root_node()));
  EXPECT_EQ(cursor.current_node(), tree_->root_node());

  // A node of another tree.
  tree_sitter::Parser parser;
  parser.set_language(tree_sitter::LanguageRef(tree_sitter_sysml()));
  const auto other = parser.parse_string("part x;");
  tree_sitter::TreeCursor elsewhere(other->root_node());
  ASSERT_TRUE(goto_node(elsewhere, a));
  EXPECT_EQ(elsewhere.current_node(), a);
}

TEST_F(CstNavigation, ChildRangesWalkChildrenOrSiblings) {
  parse("part a; part b; part c;");
  tree_sitter::TreeCursor cursor(tree_->root_node());
  std::vector<std::string> children;
  for (const CstNode& child : CstChildRange::children(cursor)) children.emplace_back(child.text(source_));
  EXPECT_EQ(children, (std::vector<std::string>{"part a;", "part b;", "part c;"}));

  cursor.reset(tree_->root_node());
  ASSERT_TRUE(cursor.goto_first_child());
  ASSERT_TRUE(cursor.goto_next_sibling());
  auto siblings = CstChildRange::siblings(cursor);
  EXPECT_EQ(text_of(siblings.next()), "part b;");
  EXPECT_EQ(text_of(siblings.next()), "part c;");
  EXPECT_FALSE(siblings.next().has_value());
  EXPECT_FALSE(siblings.next().has_value());

  const CstNode leaf_node = leaf("a");
  tree_sitter::TreeCursor on_leaf(leaf_node);
  auto none = CstChildRange::children(on_leaf);
  EXPECT_FALSE(none.next().has_value());
}

TEST_F(CstNavigation, LookaheadRangesFollowTheRuntimesIterator) {
  parse("part def A { part a; }");
  const tree_sitter::LanguageRef language(tree_sitter_sysml());
  const CstNode a = leaf("a");
  const auto state = a.parse_state();
  std::vector<std::string_view> expected;
  auto iterator = language.lookahead_iterator(state);
  ASSERT_TRUE(iterator.has_value());
  while (iterator->next()) expected.push_back(iterator->current_symbol_name());
  std::vector<std::string_view> names;
  for (const std::string_view name : lookahead_names(language, state)) names.push_back(name);
  EXPECT_EQ(names, expected);
  EXPECT_FALSE(names.empty());
  std::size_t symbols = 0;
  for (const tree_sitter::Symbol symbol : lookahead_symbols(language, state)) {
    EXPECT_EQ(language.symbol_name(symbol), expected[symbols]);
    ++symbols;
  }
  EXPECT_EQ(symbols, expected.size());
  // A state beyond the grammar's has no iterator: the range is empty.
  auto beyond =
      lookahead_names(language, tree_sitter::StateId{static_cast<std::uint16_t>(language.state_count() + 1)});
  EXPECT_TRUE(beyond.begin() == beyond.end());
}

}  // namespace
}  // namespace norvex

// The cursor's field lookup, which remembers the hidden levels of the cursor's stack, against the
// runtime's own lookup at every position of walks over real and hostile texts: whole-tree walks that go
// down, along and up, and the child iterations of every node with one cursor moved between trees.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parse_helpers.hpp"
#include "testing/build_paths.hpp"

using namespace tree_sitter;
using namespace tree_sitter::testing;

namespace {

std::optional<FieldId> runtime_field(const TreeCursor& cursor) {
  const TSFieldId id = ts_tree_cursor_current_field_id(cursor.raw());
  if (id == 0) return std::nullopt;
  return FieldId{id};
}

struct Counts {
  std::size_t positions = 0;
  std::size_t with_field = 0;
  std::size_t mismatches = 0;
};

// Compares the lookups at the cursor's position; the first mismatch of a text is described.
void compare(const TreeCursor& cursor, const std::string& name, Counts& counts) {
  ++counts.positions;
  const auto expected = runtime_field(cursor);
  if (expected) ++counts.with_field;
  if (cursor.current_field_id() == expected) return;
  if (counts.mismatches++ == 0) {
    ADD_FAILURE() << name << ": field differs at byte " << cursor.current_node().start_byte() << " ("
                  << cursor.current_node().type() << ")";
  }
}

// Depth first through the whole tree with one cursor, collecting every node on the way.
std::vector<Node> walk_tree(TreeCursor& cursor, const std::string& name, Counts& counts) {
  std::vector<Node> nodes;
  for (;;) {
    nodes.push_back(cursor.current_node());
    compare(cursor, name, counts);
    if (cursor.goto_first_child()) continue;
    while (!cursor.goto_next_sibling()) {
      if (!cursor.goto_parent()) return nodes;
    }
  }
}

struct Text {
  std::string name;
  const TSLanguage* language;
  std::string text;
};

std::string nested(std::string_view open, std::string_view middle, std::string_view close, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.append(open);
  out.append(middle);
  for (std::size_t i = 0; i < n; ++i) out.append(close);
  return out;
}

std::vector<Text> texts() {
  std::vector<Text> out{
      {"parentheses", tree_sitter_sysml(), "attribute x = " + nested("(", "1", ")", 300) + ";"},
      {"parentheses with notes", tree_sitter_sysml(),
       "attribute x = " + nested("( /* n */", "1 // m\n", ")", 50) + ";"},
      {"arguments", tree_sitter_sysml(), "attribute x = f(" + nested("((g(1), ", "(2)", "))", 40) + ");"},
      {"broken parentheses", tree_sitter_sysml(), "attribute x = " + nested("((1 + ", "", "", 40) + ";"},
      {"kerml parentheses", tree_sitter_kerml(), "feature x = " + nested("(", "a.b", ")", 200) + ";"},
  };
  for (const auto& [extension, language] :
       {std::pair{".sysml", tree_sitter_sysml()}, std::pair{".kerml", tree_sitter_kerml()}}) {
    for (const auto& file : files_with_extension(NORVEX_SHARED_DATA, extension))
      out.push_back(Text{file.filename().string(), language, read_file(file)});
  }
  return out;
}

TEST(TreeSitterCursorFields, AgreeWithTheRuntimeOnEveryWalk) {
  std::vector<Tree> trees;
  std::vector<std::vector<Node>> nodes;
  Counts walks;
  const std::vector<Text> all = texts();
  for (const Text& text : all) {
    trees.push_back(parse_with(text.language, text.text));
    TreeCursor cursor(trees.back().root_node());
    nodes.push_back(walk_tree(cursor, text.name, walks));
  }
  EXPECT_EQ(walks.mismatches, 0u);
  EXPECT_GT(walks.with_field, walks.positions / 10) << "the texts have fields to find";

  // One cursor iterates the children of every node of every tree in turn, as the builder's pooled
  // cursors do, so what it remembers of one root must never answer for another.
  Counts children;
  TreeCursor cursor(trees.front().root_node());
  for (std::size_t t = 0; t < trees.size(); ++t) {
    for (const Node& node : nodes[t]) {
      cursor.reset(node);
      if (!cursor.goto_first_child()) continue;
      do compare(cursor, all[t].name, children);
      while (cursor.goto_next_sibling());
    }
  }
  EXPECT_EQ(children.mismatches, 0u);
  EXPECT_GT(children.with_field, 0u);
}

}  // namespace

// The range-format target search over nodes bound to a real syntax tree, with a fake chunk source.

#include "basic_parser/format_target.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tree_sitter/tree_sitter.hpp"
#include "walk_helpers.hpp"

extern "C" const TSLanguage* tree_sitter_sysml();

namespace norvex {
namespace {

using testing::PlainNode;
using testing::WalkDocument;

// root: chunk 0 = [a, b (with the note before it)], chunk 1 = c; c: chunk 0 = [d, e], chunk 1 = [x] where
// x has no syntax node; chunk 2 = [] (an empty list).
constexpr std::string_view text = "\npart a;\n// note\npart b;\npart c {\n  part d;\n  part e;\n}\n";

class FormatTargetSearch : public ::testing::Test {
 public:
  void SetUp() override {
    parser.set_language(tree_sitter::LanguageRef(tree_sitter_sysml()));
    tree = parser.parse_string(text);
    document = testing::make_walk_document(text);
    root = &document->root_node();
    root->set_cst_node(tree->root_node());
    a = bind("part a;");
    b = bind("part b;");
    c = bind("part c {\n  part d;\n  part e;\n}");
    d = bind("part d;");
    e = bind("part e;");
    x = &document->make(1, c);
    AstComment note;
    note.nodes[0] = node_at("// note").raw();
    b->append_comment(std::move(note));
    root_chunk0 = {a, b};
    c_chunk0 = {d, e};
    c_chunk1 = {x};
  }

  CstNode node_at(std::string_view piece) {
    const auto start = static_cast<std::uint32_t>(text.find(piece));
    return CstNode(ts_node_descendant_for_byte_range(tree->root_node().raw(), start,
                                                     start + static_cast<std::uint32_t>(piece.size())));
  }
  BasicAstNode* bind(std::string_view piece) {
    BasicAstNode& node = document->make(1, root);
    node.set_cst_node(node_at(piece));
    return &node;
  }
  ByteSpan inside(std::string_view from, std::string_view to, std::size_t from_skip = 0,
                  std::size_t to_skip = 0) {
    return ByteSpan{static_cast<std::uint32_t>(text.find(from) + from_skip),
                    static_cast<std::uint32_t>(text.find(to) + to_skip)};
  }

  FormatChunk chunk(const BasicAstNode& node, std::uint32_t number) {
    if (&node == root) {
      if (number == 0) return std::span<const BasicAstNode* const>(root_chunk0);
      if (number == 1) return static_cast<const BasicAstNode*>(c);
      return std::nullopt;
    }
    if (&node == c) {
      if (number == 0) return std::span<const BasicAstNode* const>(c_chunk0);
      if (number == 1) return std::span<const BasicAstNode* const>(c_chunk1);
      if (number == 2) return std::span<const BasicAstNode* const>();
    }
    return std::nullopt;
  }

  std::optional<FormatTarget> search(ByteSpan range) {
    return find_format_target(
        *root, range, [this](const BasicAstNode& node, std::uint32_t number) { return chunk(node, number); });
  }

  tree_sitter::Parser parser;
  std::optional<tree_sitter::Tree> tree;
  Ref<WalkDocument> document;
  BasicAstNode *root, *a, *b, *c, *d, *e, *x;
  std::vector<const BasicAstNode*> root_chunk0, c_chunk0, c_chunk1;
};

TEST_F(FormatTargetSearch, FindsTheSmallestCover) {
  struct Case {
    const char* name;
    ByteSpan range;
    BasicAstNode* FormatTargetSearch::*node;
    FormatTarget::Target target;
    std::uint32_t level;
  };
  const Case cases[] = {
      {"inside a leaf", inside("a;", "a;", 0, 1), &FormatTargetSearch::a, WholeNode{}, 0},
      {"two siblings", inside("a;", "b;", 0, 1), &FormatTargetSearch::root, ChildRun{{0, 0}, {0, 2}}, 0},
      {"a run across chunks", inside("b;", "c {", 0, 1), &FormatTargetSearch::root, ChildRun{{0, 1}, {1, 1}},
       0},
      {"the note of a child", inside("note", "note", 0, 2), &FormatTargetSearch::b, WholeNode{}, 0},
      {"a nested leaf", inside("d;", "d;", 0, 1), &FormatTargetSearch::d, WholeNode{}, 1},
      {"nested siblings", inside("d;", "e;", 0, 1), &FormatTargetSearch::c, ChildRun{{0, 0}, {0, 2}}, 1},
      {"between children", inside("{", "{", 1, 2), &FormatTargetSearch::c, DescendedNode{}, 0},
      {"beyond every child", ByteSpan{0, static_cast<std::uint32_t>(text.size())}, &FormatTargetSearch::root,
       WholeNode{}, 0},
  };
  for (const Case& k : cases) {
    const auto found = search(k.range);
    ASSERT_TRUE(found.has_value()) << k.name;
    EXPECT_EQ(found->node, this->*k.node) << k.name;
    EXPECT_EQ(found->target, k.target) << k.name;
    EXPECT_EQ(found->level, k.level) << k.name;
  }
}

TEST_F(FormatTargetSearch, NothingOutsideTheRoot) {
  const auto end = static_cast<std::uint32_t>(text.size());
  EXPECT_FALSE(search(ByteSpan{end + 5, end + 9}).has_value());
  // Only the blank first line: no child overlaps at the root's level.
  EXPECT_FALSE(search(ByteSpan{0, 1}).has_value());
}

TEST(FormatTargetSpans, OverlapAndUnion) {
  struct Case {
    ByteSpan span, range;
    bool overlaps;
  };
  const Case cases[] = {
      {{2, 5}, {4, 8}, true},  {{2, 5}, {5, 8}, false}, {{6, 9}, {4, 8}, true}, {{8, 9}, {4, 8}, false},
      {{4, 4}, {4, 8}, true},  {{2, 3}, {4, 8}, false}, {{2, 9}, {4, 4}, true}, {{4, 9}, {4, 4}, true},
      {{2, 4}, {4, 4}, false}, {{1, 9}, {4, 8}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(overlaps(c.span, c.range), c.overlaps) << fmt::format("{} {}", c.span, c.range);
  }
  EXPECT_EQ(span_union({2, 5}, {4, 9}), (ByteSpan{2, 9}));
  EXPECT_EQ((ByteSpan{1, 2}).packed(), 0x0000000200000001u);
  EXPECT_EQ(fmt::format("{}", ByteSpan{1, 2}), "{ .offset = 1, .end = 2, }");
  EXPECT_EQ(fmt::format("{}", ChildRun{{0, 1}, {1, 1}}),
            "{ .first = { .chunk = 0, .node = 1, }, .last = { .chunk = 1, .node = 1, }, }");
  EXPECT_EQ(fmt::format("{}", ChildRun{{1, 1}, {1, 1}}), "{ }");
}

TEST_F(FormatTargetSearch, ListSpansSkipNodesWithoutSyntax) {
  const std::vector<const BasicAstNode*> list{x, a, x, b, x};
  const auto span = nodes_span(list);
  ASSERT_TRUE(span.has_value());
  EXPECT_EQ(span->offset, *node_span(*a).transform([](ByteSpan s) { return s.offset; }));
  EXPECT_EQ(span->end, node_span(*b)->end);
  EXPECT_FALSE(node_span(*x).has_value());
  const std::vector<const BasicAstNode*> none{x};
  EXPECT_FALSE(nodes_span(none).has_value());
  // The note before b counts towards b's span.
  EXPECT_EQ(node_span(*b)->offset, text.find("// note"));
}

}  // namespace
}  // namespace norvex

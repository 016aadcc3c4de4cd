#include "basic_parser/cst_navigation.hpp"

namespace norvex {

namespace {

// Walks the cursor down from its node to the node; false when the node is not below it.
bool descend_to(tree_sitter::TreeCursor& cursor, const CstNode& node) {
  while (cursor.current_node() != node) {
    const auto child = cursor.current_node().child_with_descendant(node);
    if (!child || !cursor.goto_first_child()) return false;
    while (cursor.current_node() != *child) {
      if (!cursor.goto_next_sibling()) return false;
    }
  }
  return true;
}

// One step back (or forward) to the neighbouring sibling, climbing while there is none; false at the
// cursor's root.
template <bool Forward>
bool step_aside(tree_sitter::TreeCursor& cursor) {
  while (!(Forward ? cursor.goto_next_sibling() : cursor.goto_previous_sibling())) {
    if (!cursor.goto_parent()) return false;
  }
  return true;
}

// From the cursor's node, the nearest leaf before (after) it, skipping extras unless asked for.
template <bool Forward>
bool seek_token_once(tree_sitter::TreeCursor& cursor, bool include_extras) {
  if (!step_aside<Forward>(cursor)) return false;
  while (true) {
    if (!include_extras && cursor.current_node().is_extra()) {
      if (!step_aside<Forward>(cursor)) return false;
      continue;
    }
    if (!(Forward ? cursor.goto_first_child() : cursor.goto_last_child())) return true;
  }
}

template <bool Forward>
bool seek_token(tree_sitter::TreeCursor& cursor, const CstNode& node, const TokenSearch& search) {
  const CstNode start = cursor.current_node();
  if (descend_to(cursor, node) && seek_token_once<Forward>(cursor, search.include_extras)) return true;
  // Second attempt from a node that surely holds the node, so that the walk can climb out of it.
  const CstNode from = search.hint.value_or(start);
  if (from.start_byte() < node.start_byte() && from.end_byte() >= node.end_byte()) {
    cursor.reset(from);
  } else {
    cursor.reset(tree_root(node));
  }
  return descend_to(cursor, node) && seek_token_once<Forward>(cursor, search.include_extras);
}

}  // namespace

bool seek_previous_token(tree_sitter::TreeCursor& cursor, const CstNode& node, const TokenSearch& search) {
  return seek_token<false>(cursor, node, search);
}

bool seek_next_token(tree_sitter::TreeCursor& cursor, const CstNode& node, const TokenSearch& search) {
  return seek_token<true>(cursor, node, search);
}

std::optional<CstNode> previous_token(const CstNode& node, const TokenSearch& search) {
  auto& cursor = detail::thread_cursor(node);
  if (!seek_previous_token(cursor, node, search)) return std::nullopt;
  return cursor.current_node();
}

std::optional<CstNode> next_token(const CstNode& node, const TokenSearch& search) {
  auto& cursor = detail::thread_cursor(node);
  if (!seek_next_token(cursor, node, search)) return std::nullopt;
  return cursor.current_node();
}

void goto_first_leaf(tree_sitter::TreeCursor& cursor) {
  while (cursor.goto_first_child()) {
  }
}

void goto_last_leaf(tree_sitter::TreeCursor& cursor) {
  while (cursor.goto_last_child()) {
  }
}

CstNode first_token(const CstNode& node) {
  auto& cursor = detail::thread_cursor(node);
  goto_first_leaf(cursor);
  return cursor.current_node();
}

CstNode last_token(const CstNode& node) {
  auto& cursor = detail::thread_cursor(node);
  goto_last_leaf(cursor);
  return cursor.current_node();
}

bool goto_node(tree_sitter::TreeCursor& cursor, const CstNode& node) {
  if (cursor.raw()->tree == node.raw().tree) {
    while (cursor.current_node() != node) {
      if (!cursor.goto_parent()) break;
    }
    if (cursor.current_node() == node) return true;
  }
  cursor.reset(tree_root(node));
  return descend_to(cursor, node);
}

CstNode tree_root(const CstNode& node) { return CstNode(ts_tree_root_node(node.raw().tree)); }

namespace detail {

tree_sitter::TreeCursor& thread_cursor(const CstNode& node) {
  thread_local std::optional<tree_sitter::TreeCursor> cursor;
  if (cursor) {
    cursor->reset(node);
  } else {
    cursor.emplace(node);
  }
  return *cursor;
}

}  // namespace detail

std::optional<CstNode> CstChildRange::next() {
  if (!started_) {
    started_ = true;
    if (pending_ && !cursor_->goto_first_child()) return std::nullopt;
    return cursor_->current_node();
  }
  if (!cursor_->goto_next_sibling()) return std::nullopt;
  return cursor_->current_node();
}

}  // namespace norvex

#pragma once
// Navigation over concrete syntax trees: the token before or after a node (a token is a leaf; extras,
// such as notes, are skipped unless asked for), the first and last token of a node, putting a cursor on a
// node, child iteration over a cursor, and the symbols a parse state accepts. The forms without a cursor
// argument use one cursor per thread: they must not be nested on one thread.

#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "tree_sitter/tree_sitter.hpp"

namespace norvex {

struct TokenSearch {
  // A node known to contain the node searched from; it spares a walk from the root.
  std::optional<CstNode> hint;
  bool include_extras = false;
};

// Leaves the cursor on the token before (after) the node; false when there is none.
bool seek_previous_token(tree_sitter::TreeCursor& cursor, const CstNode& node,
                         const TokenSearch& search = {});
bool seek_next_token(tree_sitter::TreeCursor& cursor, const CstNode& node, const TokenSearch& search = {});

std::optional<CstNode> previous_token(const CstNode& node, const TokenSearch& search = {});
std::optional<CstNode> next_token(const CstNode& node, const TokenSearch& search = {});

// The first (last) leaf of the node; a leaf is its own first and last token.
CstNode first_token(const CstNode& node);
CstNode last_token(const CstNode& node);

// Descends through first (last) children while there are any.
void goto_first_leaf(tree_sitter::TreeCursor& cursor);
void goto_last_leaf(tree_sitter::TreeCursor& cursor);

// Puts the cursor on the node: climbs when the cursor is on the node's tree, else descends from the root.
bool goto_node(tree_sitter::TreeCursor& cursor, const CstNode& node);

CstNode tree_root(const CstNode& node);

namespace detail {
// The calling thread's cursor, reset to the node; created on the thread's first use.
tree_sitter::TreeCursor& thread_cursor(const CstNode& node);
}  // namespace detail

// The children of the cursor's node, walked with the cursor itself: the first step goes to the first child
// (`children`), or the range starts at the cursor's node and goes on with its next siblings (`siblings`).
class CstChildRange {
 public:
  static CstChildRange children(tree_sitter::TreeCursor& cursor) noexcept {
    return CstChildRange(cursor, true);
  }
  static CstChildRange siblings(tree_sitter::TreeCursor& cursor) noexcept {
    return CstChildRange(cursor, false);
  }

  // The next node, or empty at the end.
  std::optional<CstNode> next();

  class iterator {
   public:
    using value_type = CstNode;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(CstChildRange* range) : range_(range), current_(range->next()) {}
    const CstNode& operator*() const { return *current_; }
    const CstNode* operator->() const { return &*current_; }
    iterator& operator++() {
      current_ = range_->next();
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& it, std::default_sentinel_t) noexcept { return !it.current_; }

   private:
    CstChildRange* range_ = nullptr;
    std::optional<CstNode> current_;
  };

  iterator begin() { return iterator(this); }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  CstChildRange(tree_sitter::TreeCursor& cursor, bool pending) noexcept
      : cursor_(&cursor), pending_(pending) {}

  tree_sitter::TreeCursor* cursor_;
  bool pending_;
  bool started_ = false;
};

// The symbols (or their names) that a parse state accepts, in the order of the runtime's lookahead
// iterator; empty when the language has no iterator for the state.
template <bool Names>
class LookaheadRange {
 public:
  using value_type = std::conditional_t<Names, std::string_view, tree_sitter::Symbol>;

  LookaheadRange(const tree_sitter::LanguageRef& language, tree_sitter::StateId state)
      : iterator_(language.lookahead_iterator(state)) {}

  class iterator {
   public:
    using value_type = LookaheadRange::value_type;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(tree_sitter::LookaheadIterator* lookahead) : lookahead_(lookahead) { advance(); }
    value_type operator*() const {
      if constexpr (Names) {
        return lookahead_->current_symbol_name();
      } else {
        return lookahead_->current_symbol();
      }
    }
    iterator& operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    friend bool operator==(const iterator& it, std::default_sentinel_t) noexcept {
      return it.lookahead_ == nullptr;
    }

   private:
    void advance() {
      if (lookahead_ != nullptr && !lookahead_->next()) lookahead_ = nullptr;
    }
    tree_sitter::LookaheadIterator* lookahead_ = nullptr;
  };

  iterator begin() { return iterator(iterator_ ? &*iterator_ : nullptr); }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  std::optional<tree_sitter::LookaheadIterator> iterator_;
};

inline LookaheadRange<false> lookahead_symbols(const tree_sitter::LanguageRef& language,
                                               tree_sitter::StateId state) {
  return {language, state};
}
inline LookaheadRange<true> lookahead_names(const tree_sitter::LanguageRef& language,
                                            tree_sitter::StateId state) {
  return {language, state};
}

}  // namespace norvex

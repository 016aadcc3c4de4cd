#pragma once

// The Python faces of the concrete syntax tree: the small typed ids `Symbol`, `FieldId` and
// `StateId`, and `CstNode`, a node that holds its own handle on its tree.

#include <nanobind/nanobind.h>

#include <memory>

#include "tree_sitter/tree_sitter.hpp"

namespace norvex::py {

// Python `Symbol`, `FieldId` and `StateId`: one tree-sitter id by value.
template <class Id>
struct CstId {
  Id value;

  friend bool operator==(const CstId&, const CstId&) = default;
  friend auto operator<=>(const CstId&, const CstId&) = default;
};

// Python `CstNode`. A bare node points into its tree without keeping it alive, so a node shown to
// Python would dangle once its document is reparsed; this one holds a copy of the tree (copies share
// the tree's nodes) and points into that copy.
class CstNode {
 public:
  explicit CstNode(const tree_sitter::Node& node);

  const tree_sitter::Node& node() const noexcept { return node_; }

  // The same node of the same parse: the tree it was taken from and its identity.
  friend bool operator==(const CstNode& a, const CstNode& b) noexcept {
    return a.origin_ == b.origin_ && a.node_.id() == b.node_.id();
  }

 private:
  std::shared_ptr<const tree_sitter::Tree> tree_;
  tree_sitter::Node node_;
  const TSTree* origin_;
};

}  // namespace norvex::py

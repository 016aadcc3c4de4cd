#pragma once

// The Python faces of the concrete syntax tree: the small typed ids `Symbol`, `FieldId` and
// `StateId`, and `CstNode`, a node that holds its own handle on its tree.

#include <nanobind/nanobind.h>

#include <compare>
#include <cstdint>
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
  // The node's id in the tree it was taken from.
  std::uintptr_t id() const noexcept { return origin_id_; }

  // The same node of the same parse. Tree-sitter compares the tree's address and the node's id, but
  // a freed tree's address comes back with the next parse, and a root node's id lies inside the tree
  // object; both are replaced by addresses inside the nodes that this node's tree copy keeps alive.
  friend bool operator==(const CstNode& a, const CstNode& b) noexcept {
    return a.tree_key_ == b.tree_key_ && a.node_key_ == b.node_key_;
  }
  // Ordered by span (start byte, then end byte): nodes of one span are neither less nor greater.
  friend std::weak_ordering operator<=>(const CstNode& a, const CstNode& b) noexcept {
    return a.node_ <=> b.node_;
  }

 private:
  std::shared_ptr<const tree_sitter::Tree> tree_;
  tree_sitter::Node node_;
  std::uintptr_t origin_id_;
  std::uintptr_t tree_key_;
  std::uintptr_t node_key_;
};

}  // namespace norvex::py

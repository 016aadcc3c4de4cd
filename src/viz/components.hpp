#pragma once
// The components that the graph store itself reads and writes: the node hierarchy (Parent,
// Children), the layer of a node, the two ends of a binary edge, and the name of a node or edge.

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "core/string_id.hpp"
#include "viz/entity.hpp"

namespace norvex::viz {

// The node under which a node is nested. Only NodeHandle::add_child attaches it.
struct Parent {
  Node node;
};

// The nodes nested directly under a node, in the order in which they were added. The list allocates
// from the default memory resource that was current when the component was made.
struct Children {
  std::pmr::vector<Node> nodes;
};

// A node's layer: a 15-bit number in the low bits of a 16-bit word whose top bit is a flag of the
// caller's that the layering keeps as it is, and 8 bits of flags of which bit 0 says that the
// layering may overwrite the number.
struct Layer {
  static constexpr std::uint16_t max_value = 0x7FFF;
  static constexpr std::uint8_t automatic = 0x01;

  std::uint16_t value : 15 = 0;
  std::uint16_t user_flag : 1 = 0;
  std::uint8_t flags = 0;

  bool is_automatic() const noexcept { return (flags & automatic) != 0; }
};

// An edge with one end on each side, drawn from `source` to `target`.
struct BinaryEdge {
  Node source;
  Node target;

  friend bool operator==(const BinaryEdge&, const BinaryEdge&) = default;
};

// The effective name of the element behind a node or an edge.
struct Identifier {
  StringID name;
};

}  // namespace norvex::viz

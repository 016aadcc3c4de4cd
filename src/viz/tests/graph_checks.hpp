#pragma once
// Helpers of the graph tests: ids printed in their text form, making numbered nodes, and the check
// that the hierarchy, the roots group and the two owned storages agree after a change.

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <vector>

#include "viz/graph.hpp"

namespace norvex::viz {

// Found by GoogleTest through the ids' namespace.
inline void PrintTo(Node node, std::ostream* out) { *out << fmt::format("{}", node); }
inline void PrintTo(Edge edge, std::ostream* out) { *out << fmt::format("{}", edge); }
inline void PrintTo(const BinaryEdge& ends, std::ostream* out) {
  *out << fmt::format("{} -> {}", ends.source, ends.target);
}

}  // namespace norvex::viz

namespace norvex::viz::checks {

inline std::vector<Node> make_nodes(BasicGraph& graph, std::size_t count) {
  std::vector<Node> nodes;
  for (std::size_t i = 0; i < count; ++i) {
    nodes.push_back(graph.nodes().create());
  }
  return nodes;
}

template <class Range>
std::vector<typename std::ranges::range_value_t<Range>> collect(Range&& range) {
  return {range.begin(), range.end()};
}

// Every child lists back to its parent, every parented node is in exactly its parent's list, the
// group holds exactly the parented nodes in the front positions of both storages in one order, no
// list is empty, and the roots are the other live nodes.
inline void expect_consistent_hierarchy(const BasicGraph& graph) {
  const auto& ids = graph.nodes().entities();
  const auto* parents = graph.nodes().storage<Parent>();
  const auto* children = graph.nodes().storage<Children>();
  const std::size_t grouped = graph.roots_group().size();
  ASSERT_NE(parents, nullptr);
  ASSERT_EQ(parents->size(), grouped);
  for (std::size_t position = 0; position < grouped; ++position) {
    const Node node = ids.at(position);
    EXPECT_EQ(parents->at(position), node) << "position " << position;
    const Node parent = parents->get(node).node;
    ASSERT_NE(children, nullptr);
    const Children* list = children->try_get(parent);
    ASSERT_NE(list, nullptr) << fmt::format("{} has no children list", parent);
    EXPECT_EQ(std::count(list->nodes.begin(), list->nodes.end(), node), 1) << fmt::format("{}", node);
  }
  std::size_t listed = 0;
  if (children != nullptr) {
    for (const Node parent : children->each()) {
      const auto& nodes = children->get(parent).nodes;
      EXPECT_FALSE(nodes.empty()) << fmt::format("{} keeps an empty list", parent);
      for (const Node child : nodes) {
        EXPECT_EQ(graph.node(child).parent(), parent) << fmt::format("{}", child);
      }
      listed += nodes.size();
    }
  }
  EXPECT_EQ(listed, grouped);
  std::size_t roots = 0;
  for (const Node root : graph.roots()) {
    EXPECT_TRUE(graph.nodes().valid(root));
    EXPECT_FALSE(graph.node(root).parent().has_value());
    ++roots;
  }
  EXPECT_EQ(roots + grouped, ids.alive());
}

}  // namespace norvex::viz::checks

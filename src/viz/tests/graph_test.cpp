#include "viz/graph.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "graph_checks.hpp"
#include "testing/contract_capture.hpp"

namespace norvex::viz {
namespace {

using checks::collect;
using checks::expect_consistent_hierarchy;
using checks::make_nodes;
using Nodes = std::vector<Node>;

TEST(BasicGraph, NewAndClearedGraphsHaveNoRootsAndNoEdges) {
  BasicGraph graph;
  EXPECT_TRUE(collect(graph.roots()).empty());
  EXPECT_EQ(graph.edges().entities().alive(), 0u);

  const Nodes n = make_nodes(graph, 4);
  graph.node(n[0]).add_child(n[1]);
  graph.node(n[1]).add_child(n[2]);
  const Edge e = graph.edges().create();
  graph.edge(e).connect(n[0], n[2]);
  graph.clear();
  EXPECT_TRUE(collect(graph.roots()).empty());
  EXPECT_TRUE(graph.roots_group().empty());
  EXPECT_EQ(graph.edges().entities().alive(), 0u);
  EXPECT_TRUE(graph.nodes().storage<Children>().empty());
  EXPECT_FALSE(graph.edge(e).endpoints().has_value());

  // Refilling reuses the released ids with the next version.
  const Nodes again = make_nodes(graph, 2);
  EXPECT_EQ(fmt::format("{}", again[0]), "Node(1048577)");  // stood first in the entity storage
  EXPECT_EQ(fmt::format("{}", again[1]), "Node(1048578)");
  EXPECT_EQ(fmt::format("{}", graph.edges().create()), "Edge(1048576)");
  graph.node(again[0]).add_child(again[1]);
  expect_consistent_hierarchy(graph);
}

TEST(BasicGraph, RootsFollowTheEntityStorageBehindTheGroup) {
  BasicGraph graph;
  const Nodes n = make_nodes(graph, 5);
  EXPECT_EQ(collect(graph.roots()), (Nodes{n[4], n[3], n[2], n[1], n[0]}));
  // A parented node is swapped into the group's front position; the node it displaces takes its
  // place among the roots.
  graph.node(n[0]).add_child(n[2]);
  EXPECT_EQ(collect(graph.roots()), (Nodes{n[4], n[3], n[0], n[1]}));
  graph.node(n[0]).add_child(n[4]);
  EXPECT_EQ(collect(graph.roots()), (Nodes{n[1], n[3], n[0]}));
  EXPECT_EQ(collect(graph.roots_group().each()), (Nodes{n[4], n[2]}));
  // Losing the parent swaps a node to the group's end, behind which the roots begin.
  graph.node(n[0]).remove_child(n[2]);
  EXPECT_EQ(collect(graph.roots()), (Nodes{n[1], n[3], n[0], n[2]}));
  expect_consistent_hierarchy(graph);
  // Destroying a parented node takes it out of the group too.
  graph.node(n[0]).remove_child(n[4]);
  graph.node(n[3]).add_child(n[4]);
  graph.nodes().destroy(n[4]);
  graph.node(n[3]).remove_child(n[4]);  // the caller's part: the list still named it
  EXPECT_EQ(graph.roots_group().size(), 0u);
  expect_consistent_hierarchy(graph);
}

// add_child refusals change nothing: same lists, same parents, same roots.
struct HierarchySnapshot {
  std::vector<std::pair<Node, Nodes>> lists;
  std::vector<std::optional<Node>> parents;
  Nodes roots;
  bool operator==(const HierarchySnapshot&) const = default;
};

HierarchySnapshot snapshot(const BasicGraph& graph, const Nodes& nodes) {
  HierarchySnapshot s;
  for (const Node n : nodes) {
    const auto list = graph.node(n).children();
    s.lists.emplace_back(n, Nodes(list.begin(), list.end()));
    s.parents.push_back(graph.node(n).parent());
  }
  s.roots = collect(graph.roots());
  return s;
}

TEST(BasicGraph, AddChildRefusesSelfSecondParentsAndCycles) {
  BasicGraph graph;
  // A chain a -> b -> c -> d, and a free node f.
  const Nodes n = make_nodes(graph, 5);
  const Node a = n[0], b = n[1], c = n[2], d = n[3], f = n[4];
  EXPECT_EQ(graph.node(a).add_child(b), std::pair(b, true));
  EXPECT_EQ(graph.node(b).add_child(c), std::pair(c, true));
  EXPECT_EQ(graph.node(c).add_child(d), std::pair(d, true));
  const HierarchySnapshot before = snapshot(graph, n);

  struct Case {
    const char* what;
    Node parent;
    Node child;
    std::pair<Node, bool> result;
  };
  const Case cases[] = {
      {"itself", c, c, {c, false}},
      {"a childless node itself", f, f, {f, false}},
      {"the same child twice", c, d, {c, false}},
      {"a child of another node", f, c, {b, false}},
      {"its own parent", c, b, {a, false}},
      {"the root closing the chain", d, a, {null_node, false}},
      {"the root below its child", b, a, {null_node, false}},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(graph.node(t.parent).add_child(t.child), t.result) << t.what;
    EXPECT_EQ(snapshot(graph, n), before) << t.what;
  }
  // Every node is still reached from the one root.
  std::vector<Node> seen;
  VisitStack stack;
  graph.visit(GraphVisitor{[&](Node node) { seen.push_back(node); }, [](Edge) {}}, stack);
  EXPECT_EQ(seen, (Nodes{f, a, b, c, d}));

  // A root with children may still go below a node outside its subtree.
  EXPECT_EQ(graph.node(f).add_child(a), std::pair(a, true));
  expect_consistent_hierarchy(graph);
}

TEST(BasicGraph, RemoveChildKeepsTheOrderOfTheOthers) {
  BasicGraph graph;
  const Nodes n = make_nodes(graph, 5);
  const auto p = graph.node(n[0]);
  for (int i = 1; i <= 3; ++i) {
    p.add_child(n[i]);
  }
  EXPECT_FALSE(p.remove_child(n[4]));                 // not a child
  EXPECT_FALSE(graph.node(n[4]).remove_child(n[1]));  // a node without children
  EXPECT_TRUE(p.remove_child(n[2]));
  EXPECT_EQ(collect(p.children()), (Nodes{n[1], n[3]}));
  EXPECT_FALSE(graph.node(n[2]).parent().has_value());
  p.add_child(n[4]);
  EXPECT_EQ(collect(p.children()), (Nodes{n[1], n[3], n[4]}));
  EXPECT_FALSE(p.remove_child(n[2]));  // no longer a child
  expect_consistent_hierarchy(graph);
}

TEST(BasicGraph, RemovingTheLastChildDropsTheListAndMakesARoot) {
  BasicGraph graph;
  const Nodes n = make_nodes(graph, 2);
  graph.node(n[0]).add_child(n[1]);
  EXPECT_EQ(graph.node(n[1]).parent(), n[0]);
  EXPECT_TRUE(graph.node(n[0]).remove_child(n[1]));
  EXPECT_FALSE(graph.nodes().all_of<Children>(n[0]));
  EXPECT_TRUE(graph.node(n[0]).children().empty());
  EXPECT_FALSE(graph.node(n[1]).parent().has_value());
  EXPECT_EQ(collect(graph.roots()), (Nodes{n[0], n[1]}));  // n[1] left the group at its front
  expect_consistent_hierarchy(graph);
}

TEST(BasicGraph, ReadOnlyHandlesOnAGraphWithoutChildren) {
  BasicGraph graph;
  const Node lone = graph.nodes().create();
  const BasicGraph& view = graph;
  const auto handle = view.node(lone);
  EXPECT_EQ(handle.children_storage(), nullptr);  // nothing made it yet
  EXPECT_TRUE(handle.children().empty());
  EXPECT_FALSE(handle.parent().has_value());
  EXPECT_EQ(handle.with(lone).entity(), lone);
  // A mutable handle makes the storage; a read-only one made later finds it.
  const Node other = graph.nodes().create();
  graph.node(lone).add_child(other);
  EXPECT_EQ(collect(view.node(lone).children()), Nodes{other});
  EXPECT_EQ(handle.with(other).parent(), lone);
}

// A graph that adds members of its own gets the base's handles, also when named by deduction.
struct DerivedGraph : BasicGraph {
  int extra = 0;
};

TEST(BasicGraph, ADerivedGraphUsesTheBaseHandles) {
  DerivedGraph graph;
  const Nodes n = make_nodes(graph, 2);
  NodeHandle handle(graph, n[0]);
  static_assert(std::is_same_v<decltype(handle), NodeHandle<BasicGraph>>);
  NodeHandle read_only(std::as_const(graph), n[0]);
  static_assert(std::is_same_v<decltype(read_only), NodeHandle<const BasicGraph>>);
  EXPECT_TRUE(handle.add_child(n[1]).second);
  EXPECT_EQ(collect(read_only.children()), Nodes{n[1]});
}

// Parent attachment that throws leaves the child list as it was.
struct ThrowOnParent {
  static void attached(void*, Registry<Node>&, Node) { throw std::runtime_error("refused"); }
};

TEST(BasicGraph, AChildIsTakenBackWhenItsParentCannotBeAttached) {
  BasicGraph graph;
  const Nodes n = make_nodes(graph, 3);
  graph.node(n[0]).add_child(n[1]);
  auto& parents = graph.nodes().storage<Parent>();
  parents.on_construct().connect(&ThrowOnParent::attached, &graph);
  EXPECT_THROW(graph.node(n[0]).add_child(n[2]), std::runtime_error);
  parents.on_construct().disconnect(&graph);
  EXPECT_EQ(collect(graph.node(n[0]).children()), Nodes{n[1]});
  // The Parent itself stayed (the signal runs after it is attached): the caller sees the exception.
  graph.nodes().remove<Parent>(n[2]);
  expect_consistent_hierarchy(graph);
}

// A long run of random edits against a plain model of the hierarchy: after every step the store
// agrees with the model and with itself, and add_child accepts exactly what the model allows.
TEST(BasicGraph, RandomEditsAgreeWithAPlainModel) {
  BasicGraph graph;
  std::mt19937 random(83);
  std::vector<Node> live;
  std::map<Node, Node> parent_of;
  std::map<Node, Nodes> children_of;
  const auto is_ancestor = [&](Node candidate, Node of) {
    for (auto it = parent_of.find(of); it != parent_of.end(); it = parent_of.find(it->second)) {
      if (it->second == candidate) {
        return true;
      }
    }
    return false;
  };
  const auto pick = [&]() {
    return live[std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(random)];
  };
  std::map<std::string, int> outcomes;
  for (int step = 0; step < 3000; ++step) {
    const int action = std::uniform_int_distribution<int>(0, 8)(random);
    if (step % 1000 == 999) {
      graph.clear();
      live.clear();
      parent_of.clear();
      children_of.clear();
      ++outcomes["clear"];
    } else if (live.size() < 2 || action < 2) {
      live.push_back(graph.nodes().create());
    } else if (action < 6) {
      const Node parent = pick();
      const Node child = pick();
      std::pair<Node, bool> expected{child, true};
      if (child == parent) {
        expected = {child, false};
        ++outcomes["self"];
      } else if (parent_of.contains(child)) {
        expected = {parent_of[child], false};
        ++outcomes["second parent"];
      } else if (is_ancestor(child, parent)) {
        expected = {null_node, false};
        ++outcomes["cycle"];
      } else {
        ++outcomes["added"];
        parent_of[child] = parent;
        children_of[parent].push_back(child);
      }
      ASSERT_EQ(graph.node(parent).add_child(child), expected) << "step " << step;
    } else if (action < 9) {
      const Node parent = pick();
      const Node child = pick();
      auto& list = children_of[parent];
      const auto found = std::find(list.begin(), list.end(), child);
      ASSERT_EQ(graph.node(parent).remove_child(child), found != list.end()) << "step " << step;
      if (found != list.end()) {
        list.erase(found);
        parent_of.erase(child);
        ++outcomes["removed"];
      }
    }
    for (const Node node : live) {
      ASSERT_EQ(graph.node(node).parent(),
                parent_of.contains(node) ? std::optional<Node>(parent_of[node]) : std::nullopt);
      const auto& list = children_of[node];
      ASSERT_EQ(collect(graph.node(node).children()), list) << "step " << step;
    }
    expect_consistent_hierarchy(graph);
  }
  for (const char* outcome : {"clear", "self", "second parent", "cycle", "added", "removed"}) {
    EXPECT_GT(outcomes[outcome], 0) << outcome;
  }
}

// Edges ---------------------------------------------------------------------------------------------

struct ConstructCount {
  int count = 0;
  static void constructed(void* self, Registry<Edge>&, Edge) { ++static_cast<ConstructCount*>(self)->count; }
};

TEST(BasicGraph, EdgeEndpoints) {
  BasicGraph graph;
  const Nodes n = make_nodes(graph, 2);
  const Edge e = graph.edges().create();
  const Edge other = graph.edges().create();
  ConstructCount constructs;
  graph.edges().storage<BinaryEdge>().on_construct().connect(&ConstructCount::constructed, &constructs);
  const auto handle = graph.edge(e);
  EXPECT_FALSE(handle.endpoints().has_value());
  EXPECT_EQ(handle.connect(n[1], n[0]), (BinaryEdge{n[1], n[0]}));
  EXPECT_EQ(constructs.count, 1);
  EXPECT_EQ(std::as_const(graph).edge(e).endpoints(), (BinaryEdge{n[1], n[0]}));
  EXPECT_FALSE(handle.with(other).endpoints().has_value());
  EXPECT_EQ(handle.with(other).entity(), other);
}

using GraphContracts = norvex::testing::ContractCapture;

TEST_F(GraphContracts, ConnectingTwiceAndHandlesWithoutStorage) {
  BasicGraph graph;
  const Nodes n = make_nodes(graph, 2);
  const Edge e = graph.edges().create();
  graph.edge(e).connect(n[0], n[1]);
  EXPECT_EQ(norvex::testing::expect_contract_failure([&] { graph.edge(e).connect(n[1], n[0]); }).condition,
            "Precondition failed: ends_ != nullptr && !ends_->contains(edge_)");
  const NodeHandle<BasicGraph> bare(graph, n[0], nullptr);
  EXPECT_EQ(norvex::testing::expect_contract_failure([&] { bare.add_child(n[1]); }).condition,
            "Precondition failed: children_ != nullptr");
  EXPECT_FALSE(bare.remove_child(n[1]));
}

}  // namespace
}  // namespace norvex::viz

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graph_checks.hpp"
#include "testing/contract_capture.hpp"
#include "testing/small_stack.hpp"
#include "viz/graph.hpp"

namespace norvex::viz {
namespace {

using checks::collect;
using checks::expect_consistent_hierarchy;
using checks::make_nodes;
using Nodes = std::vector<Node>;

// A graph of named nodes, built from "parent: child child ..." lines in creation order of the names.
class NamedGraph {
 public:
  NamedGraph(std::initializer_list<const char*> names,
             std::initializer_list<std::pair<const char*, const char*>> links) {
    for (const char* name : names) {
      const Node node = graph.nodes().create();
      ids[name] = node;
      names_[node] = name;
    }
    for (const auto& [parent, child] : links) {
      EXPECT_TRUE(graph.node(ids.at(parent)).add_child(ids.at(child)).second) << parent << " " << child;
    }
  }

  std::string name(Node node) const { return names_.at(node); }
  std::string name(Edge edge) const { return fmt::format("{}", edge); }

  // The pre-order walk as names, with edges at the end.
  std::vector<std::string> preorder() {
    std::vector<std::string> seen;
    graph.visit(
        GraphVisitor{[&](Node n) { seen.push_back(name(n)); }, [&](Edge e) { seen.push_back(name(e)); }},
        stack);
    EXPECT_TRUE(stack.empty());
    return seen;
  }

  // The enter/leave walk as "+name" and "-name", entering nothing named in `skip`.
  std::vector<std::string> scoped(const std::vector<std::string>& skip = {}) {
    std::vector<std::string> seen;
    const auto enter = [&](Node n) {
      seen.push_back("+" + name(n));
      return std::find(skip.begin(), skip.end(), name(n)) == skip.end();
    };
    graph.visit(ScopedGraphVisitor{enter, [&](Node n) { seen.push_back("-" + name(n)); },
                                   [&](Edge e) { seen.push_back(name(e)); }},
                stack);
    EXPECT_TRUE(stack.empty());
    return seen;
  }

  BasicGraph graph;
  VisitStack stack;
  std::map<std::string, Node> ids;

 private:
  std::map<Node, std::string> names_;
};

using Trace = std::vector<std::string>;

// Roots come in root order, which follows the packing of the entity storage (here r1 before r2,
// although r2 was made later), children in list order, a whole subtree before the next sibling.
NamedGraph two_trees() {
  return NamedGraph({"r1", "a", "b", "c", "d", "r2", "e"},
                    {{"r1", "a"}, {"a", "c"}, {"a", "d"}, {"r1", "b"}, {"r2", "e"}});
}

TEST(Walks, PreorderVisitsEveryRootsSubtree) {
  NamedGraph g = two_trees();
  EXPECT_EQ(g.preorder(), (Trace{"r1", "a", "c", "d", "b", "r2", "e"}));
  // Children keep their order across removal and a later addition.
  g.graph.node(g.ids["a"]).remove_child(g.ids["c"]);
  g.graph.node(g.ids["a"]).add_child(g.ids["c"]);
  EXPECT_EQ(g.preorder(), (Trace{"r1", "a", "d", "c", "b", "r2", "e"}));
}

TEST(Walks, EnterAndLeaveNestLikeBrackets) {
  NamedGraph lone({"z"}, {});
  EXPECT_EQ(lone.preorder(), Trace{"z"});
  EXPECT_EQ(lone.scoped(), (Trace{"+z", "-z"}));
  NamedGraph g = two_trees();
  EXPECT_EQ(g.scoped(),
            (Trace{"+r1", "+a", "+c", "-c", "+d", "-d", "-a", "+b", "-b", "-r1", "+r2", "+e", "-e", "-r2"}));
}

TEST(Walks, EnterReturningFalseSkipsTheSubtreeAndItsLeave) {
  struct Case {
    std::vector<std::string> skip;
    Trace trace;
  };
  const Case cases[] = {
      {{"a"}, {"+r1", "+a", "+b", "-b", "-r1", "+r2", "+e", "-e", "-r2"}},
      {{"c"}, {"+r1", "+a", "+c", "+d", "-d", "-a", "+b", "-b", "-r1", "+r2", "+e", "-e", "-r2"}},
      {{"r1"}, {"+r1", "+r2", "+e", "-e", "-r2"}},
      {{"r2", "c", "d"}, {"+r1", "+a", "+c", "+d", "-a", "+b", "-b", "-r1", "+r2"}},
  };
  for (const Case& c : cases) {
    NamedGraph g = two_trees();
    EXPECT_EQ(g.scoped(c.skip), c.trace) << fmt::format("{}", fmt::join(c.skip, ","));
  }
}

TEST(Walks, EdgesComeAfterAllNodesInEdgeStorageOrder) {
  NamedGraph g({"x", "y"}, {{"x", "y"}});
  const Edge e0 = g.graph.edges().create();
  const Edge e1 = g.graph.edges().create();
  const Edge e2 = g.graph.edges().create();
  g.graph.edge(e0).connect(g.ids["y"], g.ids["x"]);
  g.graph.edges().destroy(e1);  // e2 moves into e1's place
  EXPECT_EQ(g.preorder(), (Trace{"x", "y", g.name(e2), g.name(e0)}));
  EXPECT_EQ(g.scoped(), (Trace{"+x", "+y", "-y", "-x", g.name(e2), g.name(e0)}));

  // Edges without any node, and a graph with nothing.
  NamedGraph bare({}, {});
  EXPECT_TRUE(bare.preorder().empty());
  EXPECT_TRUE(bare.scoped().empty());
  const Edge lone = bare.graph.edges().create();
  EXPECT_EQ(bare.preorder(), Trace{bare.name(lone)});
  EXPECT_EQ(bare.scoped(), Trace{bare.name(lone)});
}

TEST(Walks, FlatWalkReportsNodesNoRootReaches) {
  NamedGraph g({"r", "a", "p", "q"}, {{"r", "a"}});
  // A parent cycle p <-> q, made through the registry since add_child refuses it.
  auto& nodes = g.graph.nodes();
  const Node p = g.ids["p"], q = g.ids["q"];
  nodes.emplace<Children>(p).nodes.push_back(q);
  nodes.emplace<Parent>(q, p);
  nodes.emplace<Children>(q).nodes.push_back(p);
  nodes.emplace<Parent>(p, q);
  EXPECT_EQ(g.preorder(), (Trace{"r", "a"}));
  Trace flat;
  g.graph.visit_flat(GraphVisitor{[&](Node n) { flat.push_back(g.name(n)); }, [](Edge) {}});
  // Node storage order: the group (a, q, p by their arrival) in front, then the root.
  EXPECT_EQ(flat, (Trace{"r", "p", "q", "a"}));
}

TEST(Walks, DeepChainsWalkWithoutRecursionAndTheStackKeepsItsCapacity) {
  BasicGraph graph;
  constexpr std::size_t depth = 200'000;
  const Nodes n = make_nodes(graph, depth);
  for (std::size_t i = 1; i < depth; ++i) {
    graph.node(n[i - 1]).add_child(n[i]);
  }
  VisitStack stack;
  std::size_t visited = 0;
  std::size_t left = 0;
  norvex::testing::run_with_stack(norvex::testing::small_stack_bytes, [&] {
    graph.visit(GraphVisitor{[&](Node) { ++visited; }, [](Edge) {}}, stack);
    graph.visit(ScopedGraphVisitor{[&](Node) { return true; }, [&](Node) { ++left; }, [](Edge) {}}, stack);
    graph.assign_layers();
  });
  EXPECT_EQ(visited, depth);
  EXPECT_EQ(left, depth);
  EXPECT_TRUE(stack.empty());
  EXPECT_GE(stack.capacity(), depth - 1);
}

using WalkContracts = norvex::testing::ContractCapture;

TEST_F(WalkContracts, AWalkNeedsAnEmptyStack) {
  // Also where no subtree is walked: a graph with an edge and no node.
  NamedGraph g({}, {});
  (void)g.graph.edges().create();
  g.stack.push_back({null_node, {}});
  for (const auto& walk : std::vector<std::function<void()>>{
           [&] {
             g.graph.visit(GraphVisitor{[](Node) {}, [](Edge) {}}, g.stack);
           },
           [&] {
             g.graph.visit(ScopedGraphVisitor{[](Node) { return true; }, [](Node) {}, [](Edge) {}}, g.stack);
           },
       }) {
    EXPECT_EQ(norvex::testing::expect_contract_failure(walk).condition, "Precondition failed: stack.empty()");
  }
}

// Layers --------------------------------------------------------------------------------------------

std::map<std::string, unsigned> layers_of(NamedGraph& g) {
  std::map<std::string, unsigned> out;
  for (const auto& [name, node] : g.ids) {
    if (const Layer* layer = g.graph.nodes().try_get<Layer>(node)) {
      out[name] = layer->value;
    }
  }
  return out;
}

TEST(Layers, DepthFromTheRoots) {
  NamedGraph g = two_trees();
  g.graph.assign_layers();
  EXPECT_EQ(layers_of(g), (std::map<std::string, unsigned>{
                              {"r1", 0}, {"a", 1}, {"b", 1}, {"c", 2}, {"d", 2}, {"r2", 0}, {"e", 1}}));
  for (const auto& [name, node] : g.ids) {
    const Layer& layer = g.graph.nodes().get<Layer>(node);
    EXPECT_EQ(layer.flags, 0xFF) << name;
    EXPECT_EQ(layer.user_flag, 0) << name;
  }
}

TEST(Layers, OnlyAutomaticLayersChange) {
  NamedGraph g = two_trees();
  auto& nodes = g.graph.nodes();
  nodes.emplace<Layer>(g.ids["r1"], Layer{.value = 9, .user_flag = 1, .flags = 0});    // fixed
  nodes.emplace<Layer>(g.ids["a"], Layer{.value = 9, .user_flag = 0, .flags = 0xFE});  // fixed
  nodes.emplace<Layer>(g.ids["c"], Layer{.value = 9, .user_flag = 1, .flags = 0x01});  // automatic
  g.graph.assign_layers();
  const auto layers = layers_of(g);
  EXPECT_EQ(layers.at("r1"), 9u);
  EXPECT_EQ(layers.at("a"), 9u);
  EXPECT_EQ(layers.at("b"), 1u);  // still below a fixed root
  EXPECT_EQ(layers.at("c"), 2u);  // and below a fixed node
  EXPECT_EQ(nodes.get<Layer>(g.ids["c"]).user_flag, 1);
  EXPECT_EQ(nodes.get<Layer>(g.ids["c"]).flags, 0x01);
  EXPECT_EQ(nodes.get<Layer>(g.ids["r1"]).user_flag, 1);
}

TEST(Layers, DepthsWrapAt32768) {
  BasicGraph graph;
  constexpr std::size_t depth = 32'768;
  const Nodes n = make_nodes(graph, depth + 2);
  for (std::size_t i = 1; i < n.size(); ++i) {
    graph.node(n[i - 1]).add_child(n[i]);
  }
  graph.assign_layers();
  EXPECT_EQ(graph.nodes().get<Layer>(n[depth - 1]).value, 32767u);
  EXPECT_EQ(graph.nodes().get<Layer>(n[depth]).value, 0u);
  EXPECT_EQ(graph.nodes().get<Layer>(n[depth + 1]).value, 1u);
}

TEST(Layers, SortingOrdersTheGroupByLayerAndLeavesRootsInPlace) {
  NamedGraph g({"r1", "a", "b", "c", "d", "r2", "e", "f", "g"},
               {{"r1", "a"}, {"a", "c"}, {"c", "f"}, {"r2", "d"}, {"d", "g"}, {"r1", "b"}, {"r2", "e"}});
  const Nodes roots_before = collect(g.graph.roots());
  g.graph.update_layers();
  std::vector<unsigned> order;
  for (const Node node : g.graph.roots_group().each()) {
    order.push_back(g.graph.nodes().get<Layer>(node).value);
  }
  EXPECT_EQ(order, (std::vector<unsigned>{1, 1, 1, 1, 2, 2, 3}));
  EXPECT_EQ(collect(g.graph.roots()), roots_before);
  expect_consistent_hierarchy(g.graph);  // the Parent storage followed the new order
  EXPECT_EQ(g.preorder(), (Trace{"r1", "a", "c", "f", "b", "r2", "d", "g", "e"}));

  // A node without Layer sorts as layer 0: first.
  g.graph.nodes().remove<Layer>(g.ids["f"]);
  g.graph.nodes().get<Layer>(g.ids["g"]).value = 5;
  g.graph.sort_by_layer();
  Trace names;
  for (const Node node : g.graph.roots_group().each()) {
    names.push_back(g.name(node));
  }
  EXPECT_EQ(names.front(), "f");
  EXPECT_EQ(names.back(), "g");
  expect_consistent_hierarchy(g.graph);
}

}  // namespace
}  // namespace norvex::viz

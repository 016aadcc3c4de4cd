#pragma once
// The visualisation graph store: `BasicGraph` with its node and edge registries, the roots group
// that keeps parented nodes ahead of roots, node and edge handles that read and change the hierarchy
// and the ends of edges, the walks over the hierarchy (pre-order, enter/leave, flat) and the layering.

#include <concepts>
#include <cstddef>
#include <memory_resource>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "fs/function_ref.hpp"
#include "viz/components.hpp"
#include "viz/entity.hpp"
#include "viz/registry.hpp"

namespace norvex::viz {

class BasicGraph;

// The two forms of a handle: over a mutable graph, or read-only over a const one.
template <class G>
concept GraphForm = std::same_as<std::remove_const_t<G>, BasicGraph>;

// The nodes that carry a Parent, held in the front positions of the node entity storage and of the
// Parent storage, in the same order in both: a node moves into the group when it gets a Parent and
// out when it loses it, through the Parent storage's signals. The live ids behind the group are the
// roots.
class RootsGroup {
 public:
  explicit RootsGroup(Registry<Node>& nodes);
  RootsGroup(const RootsGroup&) = delete;
  RootsGroup& operator=(const RootsGroup&) = delete;
  ~RootsGroup();

  std::size_t size() const noexcept { return length_; }
  bool empty() const noexcept { return length_ == 0; }
  bool contains(Node node) const noexcept {
    return entities_->contains(node) && entities_->index(node) < length_;
  }
  // The parent of a node the group holds; empty for a root.
  std::optional<Node> parent(Node node) const noexcept {
    return contains(node) ? std::optional<Node>(parents_->at_position(entities_->index(node)).node)
                          : std::nullopt;
  }
  // The members in iteration order.
  auto each() const { return detail::back_to_front(entities_->data(), length_); }

  // Orders the members so that iterating them follows `compare`, with the standard unstable sort;
  // the Parent storage follows the new order.
  template <class Compare>
  void sort(Compare compare) {
    entities_->sort_n(length_, std::move(compare));
    for (std::size_t position = length_; position > 0; --position) {
      parents_->swap_elements(parents_->at(position - 1), entities_->at(position - 1));
    }
  }

 private:
  static void on_parent_attached(void* group, Registry<Node>& nodes, Node node);
  static void on_parent_removed(void* group, Registry<Node>& nodes, Node node);
  void swap_into(std::size_t position, Node node) noexcept;

  EntityStorage<Node>* entities_;
  Storage<Node, Parent>* parents_;
  std::size_t length_ = 0;
};

// A node of one graph, with the graph's Children storage looked up once. `G` is BasicGraph for the
// form that changes the hierarchy, const BasicGraph for the read-only form. A handle owns nothing
// and must not outlive its graph.
template <GraphForm G>
class NodeHandle {
 public:
  static constexpr bool is_mutable = !std::is_const_v<G>;
  using ChildrenStorage =
      std::conditional_t<is_mutable, Storage<Node, Children>, const Storage<Node, Children>>;

  // The mutable form makes the Children storage when missing; the read-only form may hold none.
  NodeHandle(G& graph, Node node);
  NodeHandle(G& graph, Node node, ChildrenStorage* children) noexcept
      : graph_(&graph), node_(node), children_(children) {}

  Node entity() const noexcept { return node_; }
  G& graph() const noexcept { return *graph_; }
  ChildrenStorage* children_storage() const noexcept { return children_; }

  // The node's children in the order they were added; any change of that list invalidates the view.
  std::span<const Node> children() const noexcept {
    if (children_ == nullptr) {
      return {};
    }
    const Children* list = children_->try_get(node_);
    return list != nullptr ? std::span<const Node>(list->nodes) : std::span<const Node>{};
  }
  std::optional<Node> parent() const noexcept;

  // A handle of the same form for another node of the same graph.
  NodeHandle with(Node node) const noexcept { return NodeHandle(*graph_, node, children_); }

  // Appends `child` to the node's children and gives it this node as parent: (child, true). Refused
  // without any change: the node itself gives (child, false); a child that has a parent already gives
  // (that parent, false); a root that is an ancestor of this node (the link would close a cycle) gives
  // (null_node, false), its missing parent. The handle must hold the Children storage.
  std::pair<Node, bool> add_child(Node child) const requires is_mutable;

  // Takes `child` out of the node's children, keeping the order of the others, and makes it a root;
  // a list that becomes empty is removed. False when `child` isn't a child of this node.
  bool remove_child(Node child) const requires is_mutable;

 private:
  G* graph_;
  Node node_;
  ChildrenStorage* children_;
};

// An edge of one graph, with the graph's BinaryEdge storage looked up once; forms as for NodeHandle.
template <GraphForm G>
class EdgeHandle {
 public:
  static constexpr bool is_mutable = !std::is_const_v<G>;
  using EndsStorage =
      std::conditional_t<is_mutable, Storage<Edge, BinaryEdge>, const Storage<Edge, BinaryEdge>>;

  EdgeHandle(G& graph, Edge edge);
  EdgeHandle(G& graph, Edge edge, EndsStorage* ends) noexcept : graph_(&graph), edge_(edge), ends_(ends) {}

  Edge entity() const noexcept { return edge_; }
  G& graph() const noexcept { return *graph_; }
  EdgeHandle with(Edge edge) const noexcept { return EdgeHandle(*graph_, edge, ends_); }

  std::optional<BinaryEdge> endpoints() const noexcept {
    const BinaryEdge* ends = ends_ != nullptr ? ends_->try_get(edge_) : nullptr;
    return ends != nullptr ? std::optional<BinaryEdge>(*ends) : std::nullopt;
  }

  // Gives the edge its two ends; the edge must have none yet.
  BinaryEdge& connect(Node source, Node target) const requires is_mutable {
    NORVEX_PRECONDITION(ends_ != nullptr && !ends_->contains(edge_));
    return ends_->emplace(edge_, source, target);
  }

 private:
  G* graph_;
  Edge edge_;
  EndsStorage* ends_;
};

NodeHandle(BasicGraph&, Node)->NodeHandle<BasicGraph>;
NodeHandle(const BasicGraph&, Node)->NodeHandle<const BasicGraph>;
EdgeHandle(BasicGraph&, Edge)->EdgeHandle<BasicGraph>;
EdgeHandle(const BasicGraph&, Edge)->EdgeHandle<const BasicGraph>;

// Where a walk stands in one node's children: the node and the part of its list not yet taken.
struct VisitFrame {
  Node node;
  std::span<const Node> pending;
};

// The frames of a walk, owned by the caller so that repeated walks reuse its capacity. A walk needs
// it empty and leaves it empty, unless a callback throws: then the caller clears it.
using VisitStack = std::pmr::vector<VisitFrame>;

// One call per node in pre-order, then one per edge.
struct GraphVisitor {
  fs::FunctionRef<void(Node)> on_node;
  fs::FunctionRef<void(Edge)> on_edge;
};

// A call when a node is entered and one when it is left, then one per edge. `enter` returning false
// skips the node's subtree, and the node isn't left.
struct ScopedGraphVisitor {
  fs::FunctionRef<bool(Node)> enter;
  fs::FunctionRef<void(Node)> leave;
  fs::FunctionRef<void(Edge)> on_edge;
};

// Nodes and edges in two registries, and the hierarchy among the nodes. A graph is used by one
// thread at a time. It can't be copied or moved: the roots group listens to the node registry.
class BasicGraph {
 public:
  using NodeRegistry = Registry<Node>;
  using EdgeRegistry = Registry<Edge>;

  BasicGraph();
  BasicGraph(const BasicGraph&) = delete;
  BasicGraph& operator=(const BasicGraph&) = delete;

  NodeRegistry& nodes() noexcept { return nodes_; }
  const NodeRegistry& nodes() const noexcept { return nodes_; }
  EdgeRegistry& edges() noexcept { return edges_; }
  const EdgeRegistry& edges() const noexcept { return edges_; }
  RootsGroup& roots_group() noexcept { return roots_group_; }
  const RootsGroup& roots_group() const noexcept { return roots_group_; }

  NodeHandle<BasicGraph> node(Node node) { return NodeHandle<BasicGraph>(*this, node); }
  NodeHandle<const BasicGraph> node(Node node) const noexcept {
    return NodeHandle<const BasicGraph>(*this, node);
  }
  EdgeHandle<BasicGraph> edge(Edge edge) { return EdgeHandle<BasicGraph>(*this, edge); }
  EdgeHandle<const BasicGraph> edge(Edge edge) const noexcept {
    return EdgeHandle<const BasicGraph>(*this, edge);
  }

  // The live nodes without a parent: the node entity storage in iteration order, from its last live
  // position down to the first one behind the roots group.
  auto roots() const {
    const auto& ids = nodes_.entities();
    return detail::back_to_front(ids.data() + roots_group_.size(), ids.alive() - roots_group_.size());
  }

  // Empties the node registry, then the edge registry; storages and the roots group stay, and later
  // creations reuse the released ids with higher versions.
  void clear();

  // Each root's subtree in root order, then every live edge in edge storage order. Callbacks must not
  // change the hierarchy or make or destroy nodes.
  void visit(GraphVisitor visitor, VisitStack& stack) const;
  void visit(ScopedGraphVisitor visitor, VisitStack& stack) const;
  // The walk below one node: parents before children, children in list order, a child's whole subtree
  // before its next sibling.
  void visit_subtree(Node root, GraphVisitor visitor, VisitStack& stack) const;
  void visit_subtree(Node root, ScopedGraphVisitor visitor, VisitStack& stack) const;
  // Every live node in node storage order, then every live edge; no hierarchy.
  void visit_flat(GraphVisitor visitor) const;

  // Gives every node that a root reaches its depth (modulo 32768) as layer; a Layer whose automatic
  // flag is clear keeps its value.
  void assign_layers();
  // Orders the roots group by ascending layer; a node without Layer counts as layer 0.
  void sort_by_layer();
  void update_layers();

 private:
  NodeRegistry nodes_;
  EdgeRegistry edges_;
  RootsGroup roots_group_;
};

template <GraphForm G>
NodeHandle<G>::NodeHandle(G& graph, Node node) : graph_(&graph), node_(node) {
  if constexpr (is_mutable) {
    children_ = &graph.nodes().template storage<Children>();
  } else {
    children_ = graph.nodes().template storage<Children>();
  }
}

template <GraphForm G>
std::optional<Node> NodeHandle<G>::parent() const noexcept {
  return graph_->roots_group().parent(node_);
}

template <GraphForm G>
EdgeHandle<G>::EdgeHandle(G& graph, Edge edge) : graph_(&graph), edge_(edge) {
  if constexpr (is_mutable) {
    ends_ = &graph.edges().template storage<BinaryEdge>();
  } else {
    ends_ = graph.edges().template storage<BinaryEdge>();
  }
}

extern template class NodeHandle<BasicGraph>;
extern template class NodeHandle<const BasicGraph>;

}  // namespace norvex::viz

#include "viz/graph.hpp"

#include <algorithm>
#include <memory_resource>

namespace norvex::viz {

// Roots group ------------------------------------------------------------------------------------

RootsGroup::RootsGroup(Registry<Node>& nodes)
    : entities_(&nodes.entities()), parents_(&nodes.storage<Parent>()) {
  // The group starts on a registry without parented nodes and follows every change from there.
  NORVEX_PRECONDITION(parents_->empty());
  parents_->on_construct().connect(&on_parent_attached, this);
  try {
    parents_->on_destroy().connect(&on_parent_removed, this);
  } catch (...) {
    parents_->on_construct().disconnect(this);
    throw;
  }
}

RootsGroup::~RootsGroup() {
  parents_->on_construct().disconnect(this);
  parents_->on_destroy().disconnect(this);
}

void RootsGroup::swap_into(std::size_t position, Node node) noexcept {
  entities_->swap_elements(entities_->at(position), node);
  parents_->swap_elements(parents_->at(position), node);
}

void RootsGroup::on_parent_attached(void* group, Registry<Node>&, Node node) {
  auto& self = *static_cast<RootsGroup*>(group);
  if (self.entities_->valid(node) && !self.contains(node)) {
    self.swap_into(self.length_++, node);
  }
}

void RootsGroup::on_parent_removed(void* group, Registry<Node>&, Node node) {
  auto& self = *static_cast<RootsGroup*>(group);
  if (self.contains(node)) {
    self.swap_into(--self.length_, node);
  }
}

// Handles ----------------------------------------------------------------------------------------

template <GraphForm G>
std::pair<Node, bool> NodeHandle<G>::add_child(Node child) const requires is_mutable {
  NORVEX_PRECONDITION(children_ != nullptr);
  if (child == node_) {
    return {child, false};
  }
  const RootsGroup& group = graph_->roots_group();
  if (const auto parent = group.parent(child)) {
    return {*parent, false};
  }
  // `child` is a root here. Only a node with children can be an ancestor of this one, so a fresh
  // node costs no climb.
  if (const Children* grandchildren = children_->try_get(child);
      grandchildren != nullptr && !grandchildren->nodes.empty()) {
    for (auto up = group.parent(node_); up; up = group.parent(*up)) {
      if (*up == child) {
        return {null_node, false};
      }
    }
  }
  Children* list = children_->try_get(node_);
  if (list == nullptr) {
    list = &children_->emplace(node_);
  }
  list->nodes.push_back(child);
  try {
    graph_->nodes().template emplace<Parent>(child, node_);
  } catch (...) {
    // The list may have moved while the Parent was attached: look it up again.
    children_->get(node_).nodes.pop_back();
    throw;
  }
  return {child, true};
}

template <GraphForm G>
bool NodeHandle<G>::remove_child(Node child) const requires is_mutable {
  Children* list = children_ != nullptr ? children_->try_get(node_) : nullptr;
  if (list == nullptr) {
    return false;
  }
  const auto found = std::find(list->nodes.begin(), list->nodes.end(), child);
  if (found == list->nodes.end()) {
    return false;
  }
  list->nodes.erase(found);
  if (list->nodes.empty()) {
    children_->remove(node_);
  }
  graph_->nodes().template remove<Parent>(child);
  return true;
}

template class NodeHandle<BasicGraph>;
template class NodeHandle<const BasicGraph>;

// Graph ------------------------------------------------------------------------------------------

BasicGraph::BasicGraph() : roots_group_(nodes_) {}

void BasicGraph::clear() {
  nodes_.clear();
  edges_.clear();
}

namespace {

// A node's children through a storage looked up once per walk; none when there is no storage.
std::span<const Node> children_in(const Storage<Node, Children>* storage, Node node) noexcept {
  const Children* list = storage != nullptr ? storage->try_get(node) : nullptr;
  return list != nullptr ? std::span<const Node>(list->nodes) : std::span<const Node>{};
}

Node take_next(VisitFrame& frame) noexcept {
  const Node next = frame.pending.front();
  frame.pending = frame.pending.subspan(1);
  return next;
}

}  // namespace

void BasicGraph::visit_subtree(Node root, GraphVisitor visitor, VisitStack& stack) const {
  NORVEX_PRECONDITION(stack.empty());
  const auto* children = nodes_.storage<Children>();
  visitor.on_node(root);
  stack.push_back({root, children_in(children, root)});
  while (!stack.empty()) {
    VisitFrame& top = stack.back();
    if (top.pending.empty()) {
      stack.pop_back();
      continue;
    }
    const Node child = take_next(top);
    visitor.on_node(child);
    if (const auto below = children_in(children, child); !below.empty()) {
      stack.push_back({child, below});
    }
  }
}

void BasicGraph::visit_subtree(Node root, ScopedGraphVisitor visitor, VisitStack& stack) const {
  NORVEX_PRECONDITION(stack.empty());
  if (!visitor.enter(root)) {
    return;
  }
  const auto* children = nodes_.storage<Children>();
  stack.push_back({root, children_in(children, root)});
  while (!stack.empty()) {
    VisitFrame& top = stack.back();
    if (top.pending.empty()) {
      const Node done = top.node;
      stack.pop_back();
      visitor.leave(done);
      continue;
    }
    const Node child = take_next(top);
    if (!visitor.enter(child)) {
      continue;
    }
    if (const auto below = children_in(children, child); !below.empty()) {
      stack.push_back({child, below});
    } else {
      visitor.leave(child);
    }
  }
}

void BasicGraph::visit(GraphVisitor visitor, VisitStack& stack) const {
  NORVEX_PRECONDITION(stack.empty());
  for (const Node root : roots()) {
    visit_subtree(root, visitor, stack);
  }
  for (const Edge edge : edges_.entities().each()) {
    visitor.on_edge(edge);
  }
}

void BasicGraph::visit(ScopedGraphVisitor visitor, VisitStack& stack) const {
  NORVEX_PRECONDITION(stack.empty());
  for (const Node root : roots()) {
    visit_subtree(root, visitor, stack);
  }
  for (const Edge edge : edges_.entities().each()) {
    visitor.on_edge(edge);
  }
}

void BasicGraph::visit_flat(GraphVisitor visitor) const {
  for (const Node node : nodes_.entities().each()) {
    visitor.on_node(node);
  }
  for (const Edge edge : edges_.entities().each()) {
    visitor.on_edge(edge);
  }
}

// Layers -----------------------------------------------------------------------------------------

namespace {

void set_layer(Storage<Node, Layer>& layers, Node node, std::size_t depth) {
  const auto value = static_cast<std::uint16_t>(depth % (Layer::max_value + 1u));
  if (Layer* layer = layers.try_get(node)) {
    if (layer->is_automatic()) {
      layer->value = value;
    }
    return;
  }
  layers.emplace(node, Layer{.value = value, .user_flag = 0, .flags = 0xFF});
}

}  // namespace

void BasicGraph::assign_layers() {
  auto& layers = nodes_.storage<Layer>();
  VisitStack stack{std::pmr::get_default_resource()};
  for (const Node root : roots()) {
    set_layer(layers, root, 0);
    const auto* children = std::as_const(nodes_).storage<Children>();
    stack.push_back({root, children_in(children, root)});
    while (!stack.empty()) {
      VisitFrame& top = stack.back();
      if (top.pending.empty()) {
        stack.pop_back();
        continue;
      }
      const Node child = take_next(top);
      set_layer(layers, child, stack.size());
      if (const auto below = children_in(children, child); !below.empty()) {
        stack.push_back({child, below});
      }
    }
  }
}

void BasicGraph::sort_by_layer() {
  auto& layers = nodes_.storage<Layer>();
  const auto layer_of = [&layers](Node node) -> unsigned {
    const Layer* layer = layers.try_get(node);
    return layer != nullptr ? layer->value : 0u;
  };
  roots_group_.sort([&layer_of](Node a, Node b) { return layer_of(a) < layer_of(b); });
}

void BasicGraph::update_layers() {
  assign_layers();
  sort_by_layer();
}

}  // namespace norvex::viz

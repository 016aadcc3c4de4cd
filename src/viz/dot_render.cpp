// The two DOT renderers: the flat interconnection diagram, where ownership is an edge from parent to
// child, and the nested diagram, where a node with children is a cluster holding a plain label node and
// its children, kept below the label by invisible edges.

#include <fmt/format.h>

#include <iterator>

#include "viz/dot.hpp"

namespace norvex::sysml::viz {

namespace {

void write_indent(RenderOutput& output, std::uint32_t levels) {
  for (std::uint32_t level = 0; level < levels; ++level) append(output, "  ");
}

// Ownership is drawn for owned members that are not annotations (those have annotation edges instead).
bool draws_ownership(std::uint8_t kind, std::uint8_t owner_kind) noexcept {
  return is_kind(owner_kind, Types::OwningMembership) && !is_annotating_kind(kind);
}

std::string to_string(const RenderOutput& output) { return std::string(output.data(), output.size()); }

// A walk that throws leaves frames behind; the renderer is reusable only with an empty stack.
struct StackReset {
  norvex::viz::VisitStack& stack;
  ~StackReset() { stack.clear(); }
};

}  // namespace

void render_interconnection_node(Node node, RenderContext& context, std::uint16_t indent) {
  const NodeAttributes* attributes = lookup(context.node_attributes, node);
  if (attributes == nullptr) return;
  RenderOutput& output = context.output;
  write_indent(output, indent + 1u);
  fmt::format_to(std::back_inserter(output), "{} [", dot_id(node));
  write_node_label(context, node, *attributes, ",");
  append(output, "];\n");
  const EdgeAttributes owner = attributes->owner();
  if (!draws_ownership(attributes->kind, owner.kind())) return;
  const Parent* parent = lookup(context.parents, node);
  if (parent == nullptr) return;
  const Node sources[] = {parent->node};
  const Node targets[] = {node};
  write_edge(context, std::nullopt, owner, indent, 1, sources, targets, std::nullopt, std::nullopt);
}

void render_interconnection_body(InterconnectionRenderer& renderer, RenderOutput& output,
                                 const Graph& graph) {
  pprinter::Printer printer;
  RenderContext context(graph, output, printer);
  const std::uint16_t indent = renderer.indent;
  StackReset reset{renderer.stack};
  graph.visit(
      norvex::viz::GraphVisitor{[&](Node node) { render_interconnection_node(node, context, indent); },
                                [&](Edge edge) { render_edge(context, edge, indent, 1); }},
      renderer.stack);
}

void render_interconnection_document(InterconnectionRenderer& renderer, RenderOutput& output,
                                     const Graph& graph) {
  append(output, "digraph G {\n");
  render_interconnection_body(renderer, output, graph);
  append(output, "}");
}

std::string InterconnectionRenderer::render(const Graph& graph) {
  RenderOutput output;
  render_interconnection_document(*this, output, graph);
  return to_string(output);
}

std::string InterconnectionRenderer::render_body(const Graph& graph) {
  RenderOutput output;
  render_interconnection_body(*this, output, graph);
  return to_string(output);
}

void write_order_edge(Node node, std::uint8_t kind, std::uint8_t owner_kind, RenderContext& context,
                      std::uint16_t depth) {
  if (!draws_ownership(kind, owner_kind)) return;
  const Parent* parent = lookup(context.parents, node);
  if (parent == nullptr) return;
  write_indent(context.output, depth + 1u);
  fmt::format_to(std::back_inserter(context.output), "{}->{} [style=invis];\n", dot_id(parent->node),
                 dot_id(node));
}

bool render_nested_node(NestedRenderer& renderer, Node node, RenderContext& context) {
  const NodeAttributes* attributes = lookup(context.node_attributes, node);
  if (attributes == nullptr) return false;
  RenderOutput& output = context.output;
  const std::uint16_t depth = renderer.indent;
  write_indent(output, depth + 1u);
  if (context.has_children(node)) {
    const std::uint16_t inner = ++renderer.indent;
    fmt::format_to(std::back_inserter(output), "subgraph {} {{\n", dot_id(node));
    write_indent(output, inner + 1u);
    write_node_shape(output, attributes->kind, ";");
    append(output, ";cluster=true;compound=true;ranksep=0;label=\"\";\n");
    write_indent(output, inner + 1u);
    fmt::format_to(std::back_inserter(output), "{} [shape=plain,label=<", dot_id(node));
    write_label_body(context, node, *attributes);
    append(output, ">];\n");
    return true;
  }
  fmt::format_to(std::back_inserter(output), "{} [", dot_id(node));
  write_node_label(context, node, *attributes, ",");
  append(output, "];\n");
  write_order_edge(node, attributes->kind, attributes->owner().kind(), context, depth);
  return false;
}

void close_nested_node(NestedRenderer& renderer, Node node, RenderContext& context) {
  if (renderer.indent > 0) --renderer.indent;
  const std::uint16_t depth = renderer.indent;
  write_indent(context.output, depth + 1u);
  append(context.output, "}\n");
  if (const NodeAttributes* attributes = lookup(context.node_attributes, node)) {
    write_order_edge(node, attributes->kind, attributes->owner().kind(), context, depth);
  }
}

void render_nested_body(NestedRenderer& renderer, RenderOutput& output, const Graph& graph) {
  pprinter::Printer printer;
  RenderContext context(graph, output, printer);
  StackReset reset{renderer.stack};
  graph.visit(
      norvex::viz::ScopedGraphVisitor{[&](Node node) { return render_nested_node(renderer, node, context); },
                                      [&](Node node) { close_nested_node(renderer, node, context); },
                                      [&](Edge edge) { render_edge(context, edge, renderer.indent, 2); }},
      renderer.stack);
}

void render_nested_document(NestedRenderer& renderer, RenderOutput& output, const Graph& graph) {
  append(output, "digraph G {\n");
  write_indent(output, renderer.indent + 1u);
  append(output, "compound=true;\n");
  render_nested_body(renderer, output, graph);
  append(output, "}");
}

std::string NestedRenderer::render(const Graph& graph) {
  RenderOutput output;
  render_nested_document(*this, output, graph);
  return to_string(output);
}

std::string NestedRenderer::render_body(const Graph& graph) {
  RenderOutput output;
  render_nested_body(*this, output, graph);
  return to_string(output);
}

}  // namespace norvex::sysml::viz

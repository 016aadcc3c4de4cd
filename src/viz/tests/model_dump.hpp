#pragma once
// Helpers of the transformation tests: SysML text built and analysed against the standard library, the
// options with everything on, and the text dump of a model's graph: one line per node in walk order
// (index, metaclass, names, prefixes, printed declaration, note), indented under its parent, then one
// line per edge in creation order (index, metaclass, name, ends; n-ary ends in brackets with the joined
// node).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pprinter/print.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.sema/tests/analysed_library.hpp"
#include "viz/transform.hpp"

namespace norvex::sysml::viz::testing {

using norvex::viz::EntityTraits;

inline TransformOptions all_options() { return {true, true, true, true, true, nullptr}; }

// The model of `text`; the test fails when it does not build.
inline Ref<SysMLDocument> build_model(std::string_view text) {
  auto built = sysml::testing::build_against_library(text);
  std::string messages;
  for (const auto& diagnostic : built.diagnostics) messages += diagnostic.message + "\n";
  EXPECT_TRUE(built.document != nullptr && built.success) << text << "\n" << messages;
  return built.document;
}

inline std::string printed(const Graph& graph, pprinter::CommandHandle handle) {
  const auto command = graph.doc().try_resolve(handle);
  if (!command) return "<invalid>";
  pprinter::Printer printer;
  pprinter::PrinterConfig config;
  config.add_final_newline = false;
  return printer.print(*command, config).text();
}

inline std::string label(const Graph& graph, Node node) {
  if (const auto* name = graph.nodes().try_get<Identifier>(node)) return std::string(name->name.view());
  return fmt::format("#{}", EntityTraits::index(node));
}

inline std::string labels(const Graph& graph, std::span<const Node> nodes) {
  std::string text;
  for (Node node : nodes) text += (text.empty() ? "" : ", ") + label(graph, node);
  return "[" + text + "]";
}

inline std::string kind_name(std::uint8_t kind) { return std::string(type_name(static_cast<Types>(kind))); }

inline std::string describe_node(const Graph& graph, Node node) {
  const auto& nodes = graph.nodes();
  std::string line = fmt::format("{}", EntityTraits::index(node));
  if (const auto* attributes = nodes.try_get<NodeAttributes>(node)) line += " " + kind_name(attributes->kind);
  if (const auto* name = nodes.try_get<Identifier>(node)) line += fmt::format(" {}", name->name.view());
  if (const auto* name = nodes.try_get<ShortIdentifier>(node))
    line += fmt::format(" <{}>", name->name.view());
  if (const auto* prefixes = nodes.try_get<Prefixes>(node)) {
    for (const auto& name : prefixes->names) line += fmt::format(" #{}", name.view());
    if (prefixes->semantic) line += " (semantic)";
  }
  if (const auto* decl = nodes.try_get<TypeDecl>(node)) {
    if (decl->heritage) line += " " + printed(graph, *decl->heritage);
    if (decl->value) line += " " + printed(graph, *decl->value);
  }
  if (const auto* note = nodes.try_get<Note>(node)) {
    if (const auto* comment = std::get_if<CommentNote>(note)) {
      line +=
          fmt::format(" note{} \"{}\"", comment->locale.empty() ? "" : " " + comment->locale, comment->body);
    } else if (const auto* representation = std::get_if<RepresentationNote>(note)) {
      line += fmt::format(" rep {} \"{}\"", representation->language, representation->body);
    } else {
      for (const auto& row : std::get<MetadataNote>(*note).rows) {
        line += fmt::format(" [{}|{}|{}]", row.short_name.view(), row.name.view(), printed(graph, row.value));
      }
    }
  }
  return line;
}

inline std::string describe_edge(const Graph& graph, Edge edge) {
  const auto& edges = graph.edges();
  std::string line = fmt::format("e{}", EntityTraits::index(edge));
  if (const auto* attributes = edges.try_get<EdgeAttributes>(edge))
    line += " " + kind_name(attributes->kind());
  if (const auto* name = edges.try_get<Identifier>(edge)) line += fmt::format(" {}", name->name.view());
  if (const auto* prefixes = edges.try_get<Prefixes>(edge)) {
    for (const auto& name : prefixes->names) line += fmt::format(" #{}", name.view());
  }
  if (const auto* decl = edges.try_get<TypeDecl>(edge)) {
    if (decl->heritage) line += " " + printed(graph, *decl->heritage);
    if (decl->value) line += " " + printed(graph, *decl->value);
  }
  if (const auto* ends = edges.try_get<BinaryEdge>(edge)) {
    line += fmt::format(" {} -> {}", label(graph, ends->source), label(graph, ends->target));
  } else if (const auto* ends = edges.try_get<NaryEdge>(edge)) {
    line += fmt::format(" {} -> {}", labels(graph, ends->sources), labels(graph, ends->targets));
    if (ends->node) line += " via " + label(graph, *ends->node);
  }
  return line;
}

// The set fields of a node's attributes, by name, and its owner's value.
inline std::string describe_attributes(const NodeAttributes& attributes) {
  static constexpr std::string_view directions[] = {"in", "inout", "out", ""};
  static constexpr std::string_view portions[] = {"timeslice", "snapshot", "?", ""};
  std::string text = kind_name(attributes.kind);
  const auto add = [&](bool set, std::string_view name) {
    if (set && !name.empty()) text += fmt::format(" {}", name);
  };
  add(attributes.role() == NodeAttributes::role_end, "end");
  add(attributes.role() == NodeAttributes::role_directed, "directed");
  add(true, directions[attributes.direction()]);
  add(attributes.derived(), "derived");
  add(attributes.abstract(), "abstract");
  add(attributes.variation(), "variation");
  add(attributes.constant(), "constant");
  add(attributes.reference(), "ref");
  add(attributes.individual(), "individual");
  add(attributes.message(), "message");
  add(true, portions[attributes.portion()]);
  add(attributes.negated(), "negated");
  add(attributes.composite(), "composite");
  return text + fmt::format(" owner {:#06x}", attributes.owner().value);
}

// Nodes in walk order, indented under their parents, then edges by index.
inline std::string dump(const Graph& graph) {
  std::string text;
  std::size_t depth = 0;
  norvex::viz::VisitStack stack;
  std::vector<Edge> edges;
  const auto enter = [&](Node node) {
    text += std::string(2 * depth++, ' ') + describe_node(graph, node) + "\n";
    return true;
  };
  const auto leave = [&](Node) { --depth; };
  const auto on_edge = [&](Edge edge) { edges.push_back(edge); };
  graph.visit(norvex::viz::ScopedGraphVisitor{enter, leave, on_edge}, stack);
  std::ranges::sort(edges, {}, [](Edge edge) { return EntityTraits::index(edge); });
  for (Edge edge : edges) text += describe_edge(graph, edge) + "\n";
  return text;
}

// The whole document transformed into a new graph, its invariants checked.
inline std::string transformed(const Element& root, const TransformOptions& options = all_options()) {
  Graph graph;
  transform_to(graph, root, options);
  graph.check_invariants();
  return dump(graph);
}

// The first element with this name in a depth-first search of the owned members below `root`.
inline const Element* find_named(const Element& root, std::string_view name) {
  std::vector<const Element*> pending{&root};
  while (!pending.empty()) {
    const Element* element = pending.back();
    pending.pop_back();
    if (const auto own = element->name(); own && own->view() == name) return element;
    if (const auto* ns = element->try_cast<Namespace>()) {
      const auto& children = ns->children();
      for (std::size_t i = children.size(); i > 0; --i) {
        if (is_subtype_of(children.relationship_types()[i - 1], Types::OwningMembership) &&
            children.related_elements()[i - 1] != nullptr) {
          pending.push_back(children.related_elements()[i - 1]);
        }
      }
    }
  }
  return nullptr;
}

}  // namespace norvex::sysml::viz::testing

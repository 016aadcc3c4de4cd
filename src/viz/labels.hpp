#pragma once
// The labels of the DOT writers: `RenderContext`, the per-render state every writer appends through (the
// component storages looked up once, the output buffer, the pretty-printer that lays declarations out at
// 40 columns); the label escaping, node shapes, node and edge label bodies, names, declarations and note
// texts; and the keyword lines that open labels (prefix metadata, prefix keywords, the element keyword).

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "pprinter/print.hpp"
#include "viz/model_graph.hpp"

namespace norvex::sysml::viz {

// The text of one render call: 500 bytes inline, then the heap.
using RenderOutput = fmt::basic_memory_buffer<char, 500>;

// The layout of declarations inside labels.
inline constexpr pprinter::PrinterConfig LabelLayout{40, 2, pprinter::LineEnd::LF, true, false};

// A storage of one registry, or null when the graph never made it (every lookup then finds nothing).
template <class E, class T>
using PoolView = const norvex::viz::Storage<E, T>*;

template <class E, class T>
const T* lookup(PoolView<E, T> pool, E entity) noexcept {
  return pool != nullptr ? pool->try_get(entity) : nullptr;
}

// What the writers of one render call share. Built once per call; one thread; the graph is only read
// (declaration layouts make commands in its document and give them back).
struct RenderContext {
  RenderContext(const Graph& graph, RenderOutput& output, pprinter::Printer& printer);

  PoolView<Node, Identifier> node_identifiers;
  PoolView<Node, ShortIdentifier> node_short_identifiers;
  PoolView<Node, NodeAttributes> node_attributes;
  PoolView<Node, Prefixes> node_prefixes;
  PoolView<Node, TypeDecl> node_type_decls;
  PoolView<Node, Note> notes;
  PoolView<Node, Parent> parents;
  PoolView<Node, Children> children;
  PoolView<Edge, Identifier> edge_identifiers;
  PoolView<Edge, ShortIdentifier> edge_short_identifiers;
  PoolView<Edge, EdgeAttributes> edge_attributes;
  PoolView<Edge, TypeDecl> edge_type_decls;
  PoolView<Edge, BinaryEdge> binary_edges;
  PoolView<Edge, NaryEdge> nary_edges;
  PoolView<Edge, Prefixes> edge_prefixes;

  RenderOutput& output;
  const Graph& graph;
  pprinter::Printer& printer;
  // Made on first use, emptied before every later one.
  std::optional<pprinter::PrintResult> print_result;
  pprinter::PrinterConfig layout = LabelLayout;

  // Whether the node has a non-empty children list (it is drawn as a cluster by the nested renderer).
  bool has_children(Node node) const noexcept;
};

// The entity index that names a node, an edge's point or a cluster in DOT.
constexpr std::uint32_t dot_id(Node node) noexcept { return norvex::viz::EntityTraits::index(node); }
constexpr std::uint32_t dot_id(Edge edge) noexcept { return norvex::viz::EntityTraits::index(edge); }

void append(RenderOutput& output, std::string_view text);
bool ends_with(const RenderOutput& output, std::string_view text) noexcept;

// Kind sets: the class itself or any of its subtypes; ids above 174 are in none.
bool is_kind(std::uint8_t kind, Types set) noexcept;
bool is_annotating_kind(std::uint8_t kind) noexcept;

// Labels ------------------------------------------------------------------------------------------------

// Appends text with `"`, `&`, `<` and `>` as entities, the bytes 8-13 as backslash escapes and every other
// control byte (0-31 and 127), which HTML-like labels do not accept, as U+FFFD.
void write_escaped(RenderOutput& output, std::string_view text);
// "shape=" note, tab or box; features also get the separator and "style=rounded".
void write_node_shape(RenderOutput& output, std::uint8_t kind, std::string_view separator);
void write_node_label(RenderContext& context, Node node, const NodeAttributes& attributes,
                      std::string_view separator);
void write_label_body(RenderContext& context, Node node, const NodeAttributes& attributes);
bool write_edge_label_body(RenderContext& context, Edge edge, EdgeAttributes value,
                           std::string_view separator);
bool write_names(RenderOutput& output, const StringID* name, const StringID* short_name,
                 std::string_view separator);
bool write_declaration(RenderContext& context, const StringID* name, const StringID* short_name,
                       const TypeDecl* declaration, std::string_view separator);

struct LayoutResult {
  std::size_t line_start = 0;
  bool line_break = false;
};
LayoutResult write_layout(RenderContext& context, pprinter::CommandHandle handle, std::int64_t column,
                          std::string_view separator);

struct NoteParts {
  std::string_view lead;
  std::string_view keyword;
  std::string_view attribute;
  std::string_view separator;
  std::string_view body;
};
void write_note(RenderOutput& output, const NoteParts& parts);

// Keywords ----------------------------------------------------------------------------------------------

// «prefix metadata, prefix keywords and the element keyword»; false when there is nothing to say.
bool write_keyword_line(RenderOutput& output, const NodeAttributes& attributes, const Prefixes* prefixes);
std::optional<std::string_view> node_keyword(const NodeAttributes& attributes);
int write_prefix_keywords(RenderOutput& output, const NodeAttributes& attributes, std::string_view separator,
                          bool leading);
void write_metadata_prefixes(RenderOutput& output, std::span<const StringID> names);

struct EdgeKeyword {
  std::string_view text;
  bool guillemets = true;
};
std::optional<EdgeKeyword> edge_keyword(EdgeAttributes value);
bool write_edge_keyword_line(RenderOutput& output, EdgeAttributes value, const Prefixes* prefixes,
                             std::string_view separator);

}  // namespace norvex::sysml::viz

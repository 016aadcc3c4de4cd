#pragma once
// The Graphviz DOT writers of a model's graph: the edge statements (binary statements, point nodes with
// spokes for n-ary edges, clipping at points and clusters, arrows and line styles by edge kind, rank
// constraints, minimum lengths) and the two renderers, the flat interconnection diagram, where
// ownership is an edge, and the nested diagram, where it is a cluster.

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "viz/labels.hpp"

namespace norvex::sysml::viz {

enum class ArrowKind : std::uint8_t {
  none = 0,
  normal = 1,
  onormal = 2,
  onormaldot = 3,
  onormaldotdot = 4,
  onormaltee = 5,
  diamond = 6,
  odiamond = 7,
  vee = 8,
  vee_unfilled = 9,
  odot = 10,
  dot = 11,
  curve = 12,
  inv = 13,
  crow_unfilled = 14,
};

// Dashed comes in two values that are drawn alike.
enum class LineStyle : std::uint8_t { solid = 0, dashed = 1, dashed_alt = 2, dotted = 3 };

enum class LabelPosition : std::uint8_t { label = 0, headlabel = 1, taillabel = 2, none = 3 };

struct EdgeStyle {
  ArrowKind arrow_tail = ArrowKind::none;
  LineStyle line = LineStyle::solid;
  ArrowKind arrow_head = ArrowKind::none;
  LabelPosition label_position = LabelPosition::label;

  friend bool operator==(const EdgeStyle&, const EdgeStyle&) = default;
};
static_assert(sizeof(EdgeStyle) == 4);

// One end of a statement: a node, or the point node of an n-ary edge.
struct EdgePoint {
  Edge edge;
};
using EdgeEndpoint = std::variant<Node, EdgePoint>;

std::string_view arrow_text(ArrowKind kind) noexcept;

// The style an edge of these attributes is drawn with unless a caller overrides it.
EdgeStyle edge_style(EdgeAttributes value) noexcept;
void write_edge_style(RenderOutput& output, const EdgeStyle& style);
void write_edge_attributes(RenderContext& context, EdgeAttributes value,
                           const std::optional<EdgeStyle>& style);
void write_end_clip(RenderOutput& output, std::string_view end, const EdgeEndpoint& endpoint,
                    const RenderContext& context);
void write_edge_ends(RenderOutput& output, const EdgeEndpoint& from, const EdgeEndpoint& to);
void write_edge_statement(RenderContext& context, std::optional<Edge> edge, const EdgeEndpoint& from,
                          const EdgeEndpoint& to, std::optional<EdgeAttributes> value, std::uint16_t indent,
                          std::uint32_t minlen, const std::optional<EdgeStyle>& style);
void write_edge(RenderContext& context, std::optional<Edge> edge, std::optional<EdgeAttributes> value,
                std::uint16_t indent, std::uint32_t minlen, std::span<const Node> sources,
                std::span<const Node> targets, std::optional<Node> link,
                const std::optional<EdgeStyle>& style);
// One graph edge, binary or n-ary; an edge with neither kind of ends writes nothing.
void render_edge(RenderContext& context, Edge edge, std::uint16_t indent, std::uint32_t minlen);

// The renderers --------------------------------------------------------------------------------------------

// A reusable flat renderer: the walk's stack keeps its capacity between calls. One call at a time; the
// graph must not change during a call.
struct InterconnectionRenderer {
  explicit InterconnectionRenderer(std::uint16_t indent = 0,
                                   std::pmr::memory_resource* resource = std::pmr::get_default_resource())
      : stack(resource), indent(indent) {}

  // "digraph G {\n", the body, "}".
  std::string render(const Graph& graph);
  std::string render_body(const Graph& graph);

  norvex::viz::VisitStack stack;
  std::uint16_t indent;
};

// A reusable nested renderer: nodes with children become clusters. During a call the indent is the
// current depth; a complete call leaves it as it was.
struct NestedRenderer {
  explicit NestedRenderer(std::uint16_t indent = 0,
                          std::pmr::memory_resource* resource = std::pmr::get_default_resource())
      : indent(indent), stack(resource) {}

  // "digraph G {\n", "compound=true;", the body, "}".
  std::string render(const Graph& graph);
  // Without the document frame: an embedding document must state compound=true in its root scope, or
  // edges to clusters are not clipped at the cluster border.
  std::string render_body(const Graph& graph);

  std::uint16_t indent;
  norvex::viz::VisitStack stack;
};

void render_interconnection_body(InterconnectionRenderer& renderer, RenderOutput& output, const Graph& graph);
void render_interconnection_document(InterconnectionRenderer& renderer, RenderOutput& output,
                                     const Graph& graph);
void render_interconnection_node(Node node, RenderContext& context, std::uint16_t indent);

void render_nested_body(NestedRenderer& renderer, RenderOutput& output, const Graph& graph);
void render_nested_document(NestedRenderer& renderer, RenderOutput& output, const Graph& graph);
bool render_nested_node(NestedRenderer& renderer, Node node, RenderContext& context);
void close_nested_node(NestedRenderer& renderer, Node node, RenderContext& context);
void write_order_edge(Node node, std::uint8_t kind, std::uint8_t owner_kind, RenderContext& context,
                      std::uint16_t depth);

}  // namespace norvex::sysml::viz

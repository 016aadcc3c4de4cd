// DOT edge statements: one statement per binary edge, a point node with spokes per n-ary edge, clipping,
// arrows and line styles by edge kind, rank constraints and minimum lengths.

#include <fmt/format.h>

#include <array>
#include <iterator>

#include "sysml.model/generated/types.hpp"
#include "viz/dot.hpp"

namespace norvex::sysml::viz {

namespace {

constexpr bool is_exact(std::uint8_t kind, Types type) noexcept {
  return kind == static_cast<std::uint8_t>(type);
}

void write_indent(RenderOutput& output, std::uint16_t indent) {
  for (std::uint32_t level = 0; level <= indent; ++level) append(output, "  ");
}

// Attributes are separated by commas; the first after "[" is not.
void write_comma(RenderOutput& output) {
  if (!ends_with(output, "[")) append(output, ",");
}

void write_endpoint(RenderOutput& output, const EdgeEndpoint& endpoint) {
  if (const Node* node = std::get_if<Node>(&endpoint)) {
    fmt::format_to(std::back_inserter(output), "{}", dot_id(*node));
  } else {
    fmt::format_to(std::back_inserter(output), "e{}", dot_id(std::get<EdgePoint>(endpoint).edge));
  }
}

// Edges of these kinds place their ends in ranks; every other kind leaves the ranking alone.
bool constrains_rank(std::uint8_t kind) noexcept {
  return is_kind(kind, Types::Dependency) || is_kind(kind, Types::OwningMembership) ||
         is_kind(kind, Types::Annotation) || is_kind(kind, Types::Specialization) ||
         is_kind(kind, Types::Type);
}

}  // namespace

std::string_view arrow_text(ArrowKind kind) noexcept {
  static constexpr std::array<std::string_view, 15> texts = {
      "",           "normal",  "onormal",  "onormaldot", "onormaldotdot",
      "onormaltee", "diamond", "odiamond", "vee",        "vee,fillcolor=none",
      "odot",       "dot",     "curve",    "inv",        "crow,fillcolor=none"};
  const auto index = static_cast<std::size_t>(kind);
  return index < texts.size() ? texts[index] : std::string_view();
}

EdgeStyle edge_style(EdgeAttributes value) noexcept {
  using A = ArrowKind;
  using L = LineStyle;
  const std::uint8_t kind = value.kind();
  const auto style = [](A head, L line, A tail) { return EdgeStyle{tail, line, head, LabelPosition::label}; };
  switch (static_cast<Types>(kind)) {
    case Types::Dependency:
      return style(value.computed() ? A::vee : A::none, L::dashed_alt, A::none);
    case Types::Membership:
      return style(A::none, L::solid, A::odot);
    case Types::Import:
    case Types::NamespaceImport:
    case Types::MembershipImport:
    case Types::Expose:
    case Types::MembershipExpose:
    case Types::NamespaceExpose:
      return style(A::vee, L::dashed, A::none);
    case Types::Annotation:
      return style(A::none, L::dashed_alt, A::none);
    case Types::Subclassification:
    case Types::Subsetting:
      return style(A::onormal, L::solid, A::none);
    case Types::Redefinition:
      return style(A::onormaltee, L::solid, A::none);
    case Types::FeatureTyping:
      return style(A::onormaldot, L::solid, A::none);
    case Types::ReferenceSubsetting:
      return style(A::onormaldotdot, L::solid, A::none);
    default:
      break;
  }
  if (is_exact(kind, Types::FeatureMembership) && value.subkind() != 0) {
    return style(A::none, L::solid, A::curve);
  }
  if (kind >= metaclass_count) return style(A::vee, L::solid, A::none);
  if (is_kind(kind, Types::FeatureMembership)) {
    return style(A::none, L::solid, value.composite_or_recursive() ? A::diamond : A::odiamond);
  }
  if (is_kind(kind, Types::OwningMembership)) return style(A::none, L::solid, A::dot);
  if (is_kind(kind, Types::Type)) {
    const bool flow = is_kind(kind, Types::Flow) || is_kind(kind, Types::FlowUsage);
    A head = A::none;
    if (value.computed()) {
      head = flow ? (value.subkind() == 1 ? A::vee_unfilled : A::normal) : A::vee;
    }
    const bool succession_flow =
        is_kind(kind, Types::SuccessionFlow) || is_kind(kind, Types::SuccessionFlowUsage);
    return style(head, succession_flow ? L::dashed_alt : L::solid, A::none);
  }
  return style(A::vee, L::solid, A::none);
}

void write_edge_style(RenderOutput& output, const EdgeStyle& style) {
  const bool head = style.arrow_head != ArrowKind::none;
  const bool tail = style.arrow_tail != ArrowKind::none;
  if (head) {
    if (tail) append(output, "dir=both,");
    append(output, "arrowhead=");
    append(output, arrow_text(style.arrow_head));
    if (tail) {
      append(output, ",arrowtail=");
      append(output, arrow_text(style.arrow_tail));
    }
  } else if (tail) {
    append(output, "dir=back,arrowtail=");
    append(output, arrow_text(style.arrow_tail));
  } else {
    append(output, "dir=none");
  }
  switch (style.line) {
    case LineStyle::solid:
      break;
    case LineStyle::dotted:
      append(output, ",style=dotted");
      break;
    default:
      append(output, ",style=dashed");
  }
}

void write_edge_attributes(RenderContext& context, EdgeAttributes value,
                           const std::optional<EdgeStyle>& style) {
  write_edge_style(context.output, style ? *style : edge_style(value));
  if (!constrains_rank(value.kind())) append(context.output, ",constraint=false");
}

void write_end_clip(RenderOutput& output, std::string_view end, const EdgeEndpoint& endpoint,
                    const RenderContext& context) {
  if (std::holds_alternative<EdgePoint>(endpoint)) {
    write_comma(output);
    fmt::format_to(std::back_inserter(output), "{}clip=false", end);
    return;
  }
  const Node node = std::get<Node>(endpoint);
  if (context.has_children(node)) {
    write_comma(output);
    fmt::format_to(std::back_inserter(output), "l{}={}", end, dot_id(node));
  }
}

void write_edge_ends(RenderOutput& output, const EdgeEndpoint& from, const EdgeEndpoint& to) {
  write_endpoint(output, from);
  append(output, "->");
  write_endpoint(output, to);
}

void write_edge_statement(RenderContext& context, std::optional<Edge> edge, const EdgeEndpoint& from,
                          const EdgeEndpoint& to, std::optional<EdgeAttributes> value, std::uint16_t indent,
                          std::uint32_t minlen, const std::optional<EdgeStyle>& style) {
  RenderOutput& output = context.output;
  write_indent(output, indent);
  write_edge_ends(output, from, to);
  append(output, " [");
  write_end_clip(output, "tail", from, context);
  write_end_clip(output, "head", to, context);
  if (value) {
    write_comma(output);
    write_edge_attributes(context, *value, style);
    if (edge) {
      std::string_view opening = ",label=<";
      if (style) {
        static constexpr std::array<std::string_view, 4> openings = {",label=<", ",headlabel=<",
                                                                     ",taillabel=<", ""};
        opening = openings[static_cast<std::size_t>(style->label_position) & 3];
      }
      if (!opening.empty() && write_edge_label_body(context, *edge, *value, opening)) append(output, ">");
    }
  } else if (style) {
    write_comma(output);
    write_edge_style(output, *style);
  }
  if (minlen != 1) {
    write_comma(output);
    fmt::format_to(std::back_inserter(output), "minlen={}", minlen);
  }
  append(output, "];\n");
}

void write_edge(RenderContext& context, std::optional<Edge> edge, std::optional<EdgeAttributes> value,
                std::uint16_t indent, std::uint32_t minlen, std::span<const Node> sources,
                std::span<const Node> targets, std::optional<Node> link,
                const std::optional<EdgeStyle>& style) {
  ArrowKind point_arrow = ArrowKind::none;
  if (value && is_kind(value->kind(), Types::FlowUsage) && value->composite_or_recursive()) {
    point_arrow = value->subkind() == 0 ? ArrowKind::inv : ArrowKind::crow_unfilled;
  }
  if (sources.size() == 1 && targets.size() == 1 && point_arrow == ArrowKind::none && !link) {
    write_edge_statement(context, edge, sources.front(), targets.front(), value, indent, minlen, style);
    return;
  }
  RenderOutput& output = context.output;
  const EdgePoint point{edge.value_or(Edge{})};
  write_indent(output, indent);
  fmt::format_to(std::back_inserter(output), "e{} [shape=point", dot_id(point.edge));
  if (point_arrow != ArrowKind::none) {
    append(output, ",style=invis");
  } else if (edge && value && !link) {
    if (write_edge_label_body(context, *edge, *value, ",xlabel=<")) append(output, ">");
  }
  append(output, "];\n");

  ArrowKind head = ArrowKind::vee;
  LineStyle line = LineStyle::solid;
  if (style) {
    head = style->arrow_head;
    line = style->line;
  } else if (value) {
    const EdgeStyle derived = edge_style(*value);
    head = derived.arrow_head;
    line = derived.line;
  }
  const std::optional<EdgeStyle> spoke =
      EdgeStyle{ArrowKind::none, line, ArrowKind::none, LabelPosition::label};
  for (const Node source : sources) {
    write_edge_statement(context, std::nullopt, source, point, value, indent, minlen, spoke);
  }
  std::size_t first_plain = 0;
  if (point_arrow != ArrowKind::none && !targets.empty()) {
    const std::optional<EdgeStyle> first = EdgeStyle{point_arrow, line, head, LabelPosition::taillabel};
    write_edge_statement(context, link ? std::nullopt : edge, point, targets.front(), value, indent, minlen,
                         first);
    first_plain = 1;
  }
  for (const Node target : targets.subspan(first_plain)) {
    write_edge_statement(context, std::nullopt, point, target, value, indent, minlen, style);
  }
  if (link) {
    write_indent(output, indent);
    fmt::format_to(std::back_inserter(output), "{}->e{} [dir=none,style=dotted,headclip=false];\n",
                   dot_id(*link), dot_id(point.edge));
  }
}

void render_edge(RenderContext& context, Edge edge, std::uint16_t indent, std::uint32_t minlen) {
  const EdgeAttributes* attributes = lookup(context.edge_attributes, edge);
  const std::optional<EdgeAttributes> value =
      attributes != nullptr ? std::optional<EdgeAttributes>(*attributes) : std::nullopt;
  if (const BinaryEdge* ends = lookup(context.binary_edges, edge)) {
    const Node sources[] = {ends->source};
    const Node targets[] = {ends->target};
    write_edge(context, edge, value, indent, minlen, sources, targets, std::nullopt, std::nullopt);
  } else if (const NaryEdge* ends = lookup(context.nary_edges, edge)) {
    write_edge(context, edge, value, indent, minlen, ends->sources, ends->targets, ends->node, std::nullopt);
  }
}

}  // namespace norvex::sysml::viz

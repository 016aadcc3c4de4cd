// The label writers of the DOT renderers: escaping, shapes, node and edge label bodies, names,
// declarations laid out at 40 columns and note texts.

#include "viz/labels.hpp"

#include <array>
#include <variant>

#include "core/text.hpp"
#include "pprinter/command.hpp"
#include "sysml.model/metaclass.hpp"

namespace norvex::sysml::viz {

namespace {

template <class T, class E>
PoolView<E, T> find_pool(const norvex::viz::Registry<E>& registry) noexcept {
  return registry.template storage<T>();
}

constexpr std::string_view left_break = "<br align=\"left\"/>";

std::string_view width_text(const RenderOutput& output, std::size_t start) noexcept {
  return {output.data() + start, output.size() - start};
}

}  // namespace

RenderContext::RenderContext(const Graph& graph, RenderOutput& output, pprinter::Printer& printer)
    : node_identifiers(find_pool<Identifier>(graph.nodes())),
      node_short_identifiers(find_pool<ShortIdentifier>(graph.nodes())),
      node_attributes(find_pool<NodeAttributes>(graph.nodes())),
      node_prefixes(find_pool<Prefixes>(graph.nodes())),
      node_type_decls(find_pool<TypeDecl>(graph.nodes())),
      notes(find_pool<Note>(graph.nodes())),
      parents(find_pool<Parent>(graph.nodes())),
      children(find_pool<Children>(graph.nodes())),
      edge_identifiers(find_pool<Identifier>(graph.edges())),
      edge_short_identifiers(find_pool<ShortIdentifier>(graph.edges())),
      edge_attributes(find_pool<EdgeAttributes>(graph.edges())),
      edge_type_decls(find_pool<TypeDecl>(graph.edges())),
      binary_edges(find_pool<BinaryEdge>(graph.edges())),
      nary_edges(find_pool<NaryEdge>(graph.edges())),
      edge_prefixes(find_pool<Prefixes>(graph.edges())),
      output(output),
      graph(graph),
      printer(printer) {}

bool RenderContext::has_children(Node node) const noexcept {
  const Children* list = lookup(children, node);
  return list != nullptr && !list->nodes.empty();
}

void append(RenderOutput& output, std::string_view text) {
  output.append(text.data(), text.data() + text.size());
}

bool ends_with(const RenderOutput& output, std::string_view text) noexcept {
  return output.size() >= text.size() && width_text(output, output.size() - text.size()) == text;
}

bool is_kind(std::uint8_t kind, Types set) noexcept {
  return mask_admits(subtype_mask_of(set), static_cast<Types>(kind));
}

bool is_annotating_kind(std::uint8_t kind) noexcept {
  return is_kind(kind, Types::AnnotatingElement) || is_kind(kind, Types::MetadataFeature) ||
         is_kind(kind, Types::MetadataUsage);
}

void write_escaped(RenderOutput& output, std::string_view text) {
  static constexpr std::array<std::string_view, 6> backslashed = {"\\b", "\\t", "\\n", "\\v", "\\f", "\\r"};
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::string_view replacement;
    switch (byte) {
      case '"':
        replacement = "&quot;";
        break;
      case '&':
        replacement = "&amp;";
        break;
      case '<':
        replacement = "&lt;";
        break;
      case '>':
        replacement = "&gt;";
        break;
      default:
        if (byte >= 8 && byte <= 13) {
          replacement = backslashed[byte - 8];
        } else if (byte < 0x20 || byte == 0x7F) {
          // Graphviz refuses these bytes in HTML-like labels; the replacement character keeps their place.
          replacement = "\xEF\xBF\xBD";
        } else {
          continue;
        }
    }
    append(output, text.substr(run, i - run));
    append(output, replacement);
    run = i + 1;
  }
  append(output, text.substr(run));
}

void write_node_shape(RenderOutput& output, std::uint8_t kind, std::string_view separator) {
  append(output, "shape=");
  if (is_annotating_kind(kind)) {
    append(output, "note");
  } else if (is_kind(kind, Types::Package)) {
    append(output, "tab");
  } else {
    // A box, not a record: the labels are HTML-like, which records draw as a box anyway, and Graphviz
    // loses labelled edges between neighbours on one rank when either is a record ("lost edge").
    append(output, "box");
    if (is_kind(kind, Types::Feature)) {
      append(output, separator);
      append(output, "style=rounded");
    }
  }
}

void write_node_label(RenderContext& context, Node node, const NodeAttributes& attributes,
                      std::string_view separator) {
  append(context.output, "label=<");
  write_label_body(context, node, attributes);
  append(context.output, ">");
  append(context.output, separator);
  write_node_shape(context.output, attributes.kind, separator);
}

void write_label_body(RenderContext& context, Node node, const NodeAttributes& attributes) {
  RenderOutput& output = context.output;
  const Note* note = lookup(context.notes, node);
  const bool keywords = write_keyword_line(output, attributes, lookup(context.node_prefixes, node));
  std::string_view separator;
  if (keywords) {
    separator = note != nullptr && std::holds_alternative<MetadataNote>(*note) ? "<br/><br/>" : "<br/>";
  }
  const Identifier* name = lookup(context.node_identifiers, node);
  const ShortIdentifier* short_name = lookup(context.node_short_identifiers, node);
  const bool declared = write_declaration(context, name != nullptr ? &name->name : nullptr,
                                          short_name != nullptr ? &short_name->name : nullptr,
                                          lookup(context.node_type_decls, node), separator);
  if (note == nullptr) return;
  // A valueless note throws bad_variant_access here, which ends the render call.
  std::visit(
      [&]<class T>(const T& value) {
        if constexpr (std::is_same_v<T, CommentNote>) {
          write_note(output, {declared ? " " : "<br/>", "locale", value.locale, "<br/><br/>", value.body});
        } else if constexpr (std::is_same_v<T, RepresentationNote>) {
          write_note(output, {"<br/><br/>", "language =", value.language, left_break, value.body});
        } else {
          if (!declared) append(output, "<br/>");
          append(output, left_break);
          for (const MetadataRow& row : value.rows) {
            const std::size_t line_start = output.size();
            write_names(output, row.name.empty() ? nullptr : &row.name,
                        row.short_name.empty() ? nullptr : &row.short_name, "");
            append(output, " ");
            const auto column = static_cast<std::int64_t>(text_width(width_text(output, line_start)));
            write_layout(context, row.value, column, left_break);
            if (!ends_with(output, left_break)) append(output, left_break);
          }
        }
      },
      *note);
}

bool write_edge_label_body(RenderContext& context, Edge edge, EdgeAttributes value,
                           std::string_view separator) {
  const bool keywords =
      write_edge_keyword_line(context.output, value, lookup(context.edge_prefixes, edge), separator);
  const Identifier* name = lookup(context.edge_identifiers, edge);
  const ShortIdentifier* short_name = lookup(context.edge_short_identifiers, edge);
  const bool declared = write_declaration(
      context, name != nullptr ? &name->name : nullptr, short_name != nullptr ? &short_name->name : nullptr,
      lookup(context.edge_type_decls, edge), keywords ? "<br/>" : separator);
  return keywords || declared;
}

bool write_names(RenderOutput& output, const StringID* name, const StringID* short_name,
                 std::string_view separator) {
  if (short_name != nullptr) {
    append(output, separator);
    append(output, "&lt;");
    write_escaped(output, short_name->view());
    append(output, "&gt;");
    if (name != nullptr) {
      append(output, " ");
      write_escaped(output, name->view());
    }
    return true;
  }
  if (name != nullptr) {
    append(output, separator);
    write_escaped(output, name->view());
    return true;
  }
  return false;
}

bool write_declaration(RenderContext& context, const StringID* name, const StringID* short_name,
                       const TypeDecl* declaration, std::string_view separator) {
  RenderOutput& output = context.output;
  std::size_t start = output.size();
  bool written = write_names(output, name, short_name, separator);
  if (declaration == nullptr) return written;
  pprinter::Doc doc = context.graph.doc();
  bool broken = false;
  for (const auto& slot : {declaration->heritage, declaration->extra}) {
    if (!slot) continue;
    const auto column = static_cast<std::int64_t>(text_width(width_text(output, start)));
    std::optional<pprinter::CommandRef<>> joint;
    if (written) {
      joint = doc.line();
    } else {
      append(output, separator);
      joint = doc.softline();
    }
    LayoutResult result;
    if (column <= context.layout.tab_width) {
      result = write_layout(context, *slot, column, left_break);
    } else {
      const std::optional<pprinter::CommandRef<>> command = doc.try_resolve(*slot);
      if (command) {
        if (!written) joint = doc.space();
        const std::array<pprinter::CommandRef<>, 2> items = {*joint, *command};
        const pprinter::CommandRef<pprinter::CommandSpan> joined = doc.concat(std::span(items));
        const pprinter::CommandRef<> group = doc.group(joined);
        try {
          result = write_layout(context, group.handle(), column, left_break);
        } catch (...) {
          doc.recycle(group.handle());
          doc.recycle(joined.handle());
          throw;
        }
        doc.recycle(group.handle());
        doc.recycle(joined.handle());
        broken = broken || result.line_break;
      }
    }
    if (result.line_break) start = result.line_start;
    written = true;
  }
  if (declaration->value) {
    if (written) append(output, " ");
    const auto column = static_cast<std::int64_t>(text_width(width_text(output, start)));
    const LayoutResult result = write_layout(context, *declaration->value, column, left_break);
    broken = broken || result.line_break;
    written = true;
  }
  if (broken) append(output, left_break);
  return written;
}

LayoutResult write_layout(RenderContext& context, pprinter::CommandHandle handle, std::int64_t column,
                          std::string_view separator) {
  RenderOutput& output = context.output;
  LayoutResult result{output.size(), false};
  const std::optional<pprinter::CommandRef<>> command = context.graph.doc().try_resolve(handle);
  if (!command) return result;
  // The printer empties the result at the start of every run.
  if (!context.print_result) context.print_result.emplace(context.graph.doc());
  context.printer.print(*context.print_result, *command, context.layout, pprinter::PrintStart{column, 1});
  for (const pprinter::Command* piece : context.print_result->pieces()) {
    const std::string_view text = pprinter::command_text(*piece);
    if (text.ends_with('\n')) {
      append(output, separator);
      result.line_start = output.size();
      result.line_break = true;
    } else {
      write_escaped(output, text);
    }
  }
  return result;
}

void write_note(RenderOutput& output, const NoteParts& parts) {
  if (!parts.attribute.empty()) {
    append(output, parts.lead);
    append(output, parts.keyword);
    append(output, " &quot;");
    write_escaped(output, parts.attribute);
    append(output, "&quot;");
    append(output, parts.separator);
  } else {
    append(output, "<br/><br/>");
  }
  if (parts.body.empty()) return;
  std::string_view body = parts.body;
  while (true) {
    const std::size_t end = body.find('\n');
    write_escaped(output, body.substr(0, end));
    append(output, left_break);
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
}

}  // namespace norvex::sysml::viz

// Notes (source comments) around and inside printed elements, the formatter pragma with verbatim
// source, and the printing of owned children through the element dispatch.

#include "basic_parser/comments.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <vector>

#include "core/text.hpp"
#include "sysml.printer/detail/printers.hpp"

namespace norvex::sysml::detail {

namespace {

constexpr std::string_view pragma_text = "norvex-format ignore";

const StringID& doc_note_name() {
  static const StringID name("doc-note");
  return name;
}

std::optional<CstNode> note_node(const AstComment& comment) {
  return tree_sitter::make_node(comment.nodes[0]);
}

// The text of a note without its markers: after "//" one blank is dropped; a block note loses "//*"
// (or "//**" for a documentation note) and "*/", and its continuation lines lose their indentation and
// a leading "*", so that printing it again gives the same text.
std::string_view note_body(const AstComment& comment, std::string& storage) {
  std::string_view text = comment.text;
  if (!comment.multiline) {
    if (text.starts_with("//")) text.remove_prefix(2);
    if (text.starts_with(' ')) text.remove_prefix(1);
    return trim_right(text);
  }
  const bool doc_note = comment.name == doc_note_name();
  if (doc_note && text.starts_with("//**")) {
    text.remove_prefix(4);
  } else if (text.starts_with("//*")) {
    text.remove_prefix(3);
  }
  if (text.ends_with("*/")) text.remove_suffix(2);
  storage.clear();
  bool first = true;
  std::string_view rest = text;
  bool ends_with_break = false;
  while (true) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const bool last = end == std::string_view::npos;
    if (first) {
      line = trim(line);
    } else {
      line = trim(line);
      if (line.starts_with('*') && !line.starts_with("*/")) {
        line.remove_prefix(1);
        if (line.starts_with(' ')) line.remove_prefix(1);
      }
    }
    if (last && !first && line.empty()) {
      ends_with_break = true;
      break;
    }
    if (!first) storage += '\n';
    storage += line;
    first = false;
    if (last) break;
    rest.remove_prefix(end + 1);
  }
  if (storage.empty() && text.find('\n') != std::string_view::npos) {
    // A note of blank lines keeps one line break.
    storage = "\n";
    return storage;
  }
  if (ends_with_break) storage += '\n';
  return storage;
}

std::optional<TSPoint> start_of(const Element& element) {
  std::optional<TSPoint> result;
  if (const auto node = element.cst_node()) result = node->start_point();
  for (const AstComment& comment : notes_of(element)) {
    if (comment.position != CommentPosition::leading) continue;
    if (const auto node = note_node(comment)) {
      const TSPoint point = node->start_point();
      if (!result || point < *result) result = point;
    }
  }
  return result;
}

std::optional<TSPoint> end_of(const Element& element) {
  std::optional<TSPoint> result;
  if (const auto node = element.cst_node()) result = node->end_point();
  for (const AstComment& comment : notes_of(element)) {
    if (comment.position != CommentPosition::trailing) continue;
    if (const auto node = note_node(comment)) {
      const TSPoint point = node->end_point();
      if (!result || point > *result) result = point;
    }
  }
  return result;
}

const StringID& leading_notes_label() { return group_id("leading-notes"); }
const StringID& trailing_notes_label() { return group_id("trailing-notes"); }
// Trailing notes whose last one is a line note still waiting for the end of its line.
const StringID& trailing_line_notes_label() { return group_id("trailing-line-notes"); }

bool is_span(const pprinter::Command& payload) {
  return std::holds_alternative<pprinter::SmallSpanCmd>(payload) ||
         std::holds_alternative<pprinter::LargeSpanCmd>(payload);
}

// Whether the command writes no characters and no line break.
bool prints_nothing(const Cmd& command) {
  const pprinter::Command& payload = command.get();
  if (std::holds_alternative<pprinter::TextCmd>(payload) ||
      std::holds_alternative<pprinter::StaticAsciiText>(payload))
    return pprinter::command_text(payload).empty();
  if (std::holds_alternative<pprinter::BreakParentCmd>(payload) ||
      std::holds_alternative<pprinter::LineSuffixBoundaryCmd>(payload) ||
      std::holds_alternative<pprinter::TrimCmd>(payload) ||
      std::holds_alternative<pprinter::CursorCmd>(payload))
    return true;
  if (std::holds_alternative<pprinter::LineCmd>(payload) ||
      std::holds_alternative<pprinter::IfBreakCmd>(payload) ||
      std::holds_alternative<pprinter::LineSuffixCmd>(payload))
    return false;
  for (std::size_t i = 0; i < command.child_count(); ++i) {
    if (!prints_nothing(*command.child_ref(i))) return false;
  }
  return true;
}

// The label of the notes that the command prints first (or last): the walk goes down wrappers and
// over pieces that print nothing, and stops at the first piece that prints something. Trailing line notes
// keep their own label here; `edge_notes` counts them as trailing notes.
std::optional<StringID> edge_notes_raw(const Cmd& command, bool last) {
  if (const auto label = command.label_id()) {
    if (*label == leading_notes_label() || *label == trailing_notes_label() ||
        *label == trailing_line_notes_label())
      return label;
  }
  const pprinter::Command& payload = command.get();
  if (is_span(payload)) {
    const std::size_t count = command.child_count();
    for (std::size_t k = 0; k < count; ++k) {
      const Cmd item = *command.child_ref(last ? count - 1 - k : k);
      if (!prints_nothing(item)) return edge_notes_raw(item, last);
    }
    return std::nullopt;
  }
  if (std::holds_alternative<pprinter::LineSuffixCmd>(payload) ||
      std::holds_alternative<pprinter::IfBreakCmd>(payload))
    return std::nullopt;
  if (command.child_count() != 1) return std::nullopt;
  return edge_notes_raw(*command.child_ref(0), last);
}

std::optional<StringID> edge_notes(const Cmd& command, bool last) {
  const auto label = edge_notes_raw(command, last);
  if (label == trailing_line_notes_label()) return trailing_notes_label();
  return label;
}

Cmd join_notes(Ctx& ctx, std::span<const Cmd> notes, bool trailing) {
  return ctx.doc().join(notes, ctx.doc().hardline(), trailing);
}

// The `;` that directly follows a trailing line note. Such a note belongs to the statement's end: printed
// where it stands, inside the statement's groups, it would break them all, and the printout, read again,
// would give the note to the statement, so a second print would differ.
std::optional<CstNode> semicolon_after(const AstComment& comment) {
  if (comment.multiline || comment.position != CommentPosition::trailing) return std::nullopt;
  const auto next = tree_sitter::make_node(comment.nodes[2]);
  if (!next || next->is_named() || next->type() != ";") return std::nullopt;
  return next;
}

using NoteList = boost::container::small_vector<const AstComment*, 4>;

// The notes as trailing notes of the command, labelled so that callers can find them.
Cmd append_trailing_notes(const Cmd& command, std::span<const AstComment* const> notes, Ctx& ctx) {
  if (notes.empty()) return command;
  pprinter::Doc& doc = ctx.doc();
  Cmds trailing;
  std::optional<pprinter::TrailingComment> previous;
  // A line note that already ends the command (an inner element's) must not have these joined to its line.
  if (edge_notes_raw(command, true) == trailing_line_notes_label())
    previous = pprinter::TrailingComment{doc.empty(), pprinter::CommentKind::Line, true};
  for (const AstComment* comment : notes) {
    std::string storage;
    previous = pprinter::print_trailing_comment(doc, comment_view(*comment, storage), ctx.style_of(*comment),
                                                previous);
    trailing.push_back(previous->command);
  }
  const bool line_last = previous->line_suffix && previous->kind == pprinter::CommentKind::Line;
  const Cmd after = doc.label(line_last ? trailing_line_notes_label() : trailing_notes_label(),
                              concat(ctx, std::span<const Cmd>(trailing)));
  return doc.relabel(command, [&](Cmd inner) { return Cmd(doc.concat({inner, after})); });
}

// Takes the held notes whose `;` lies in the element's source: they end the element's printout.
NoteList take_notes_held_for(const Element& element, Ctx& ctx) {
  NoteList due;
  std::vector<const AstComment*>& held = ctx.held_notes();
  if (held.empty()) return due;
  const std::optional<CstNode> node = element.cst_node();
  if (!node) return due;
  std::erase_if(held, [&](const AstComment* comment) {
    const auto semicolon = tree_sitter::make_node(comment->nodes[2]);
    if (!semicolon || semicolon->start_byte() < node->start_byte() ||
        semicolon->end_byte() > node->end_byte())
      return false;
    due.push_back(comment);
    return true;
  });
  return due;
}

// Every inner note must have been printed by the element's own printer.
void check_inner_notes_printed(std::span<const AstComment> notes, Ctx& ctx) {
  for (const AstComment& comment : notes) {
    if (comment.position != CommentPosition::inner) continue;
    if (ctx.printer().mark_comment_printed(comment)) {
      std::string storage;
      pprinter::throw_unprinted_inner_comment(comment_view(comment, storage));
    }
  }
}

}  // namespace

pprinter::Comment comment_view(const AstComment& comment, std::string& storage) {
  pprinter::Comment view;
  view.kind = comment.multiline ? pprinter::CommentKind::Block : pprinter::CommentKind::Line;
  view.text = note_body(comment, storage);
  if (const auto node = note_node(comment)) {
    view.position =
        pprinter::CommentPosition{node->start_point().row, node->start_point().column, node->end_point().row};
  }
  if (comment.before != nullptr) {
    if (const auto node = comment.before->cst_node()) view.previous_end_row = node->end_point().row;
  }
  if (const auto next = tree_sitter::make_node(comment.nodes[2]))
    view.next_start_row = next->start_point().row;
  return view;
}

Cmd print_note(Ctx& ctx, const AstComment& comment) {
  std::string storage;
  return pprinter::print_comment(ctx.doc(), comment_view(comment, storage), ctx.style_of(comment));
}

bool has_format_ignore_pragma(const Element& element, Ctx& ctx) {
  if (ctx.printer().force_formatting()) return false;
  for (const AstComment& comment : notes_of(element)) {
    std::string storage;
    const std::string_view body = trim(note_body(comment, storage));
    if (body.size() >= pragma_text.size() && body.substr(0, pragma_text.size()) == pragma_text) return true;
  }
  return false;
}

std::optional<Cmd> print_verbatim_source(const Element& element, Ctx& ctx) {
  const std::optional<CstNode> node = element.cst_node();
  if (!node) return std::nullopt;
  const std::uint32_t start = node->start_byte();
  const std::uint32_t end = node->end_byte();
  for (const AstComment& comment : notes_of(element)) {
    const auto note = note_node(comment);
    if (note && note->start_byte() >= start && note->end_byte() <= end)
      ctx.printer().mark_comment_printed(comment);
  }
  return Cmd(ctx.doc().join_lines(ctx.node_text(*node)));
}

Cmd print_child_with_comments(const Element& element, Ctx& ctx, const Element* previous) {
  std::optional<Cmd> command;
  if (has_format_ignore_pragma(element, ctx)) command = print_verbatim_source(element, ctx);
  if (!command) command = print_element(element, ctx, previous);
  return attach_comments(element, *command, ctx, previous);
}

Cmd print_with_comments_using(const Element& element, Ctx& ctx,
                              const std::function<Cmd(const Element&, Ctx&)>& printer,
                              const Element* previous) {
  std::optional<Cmd> command;
  if (has_format_ignore_pragma(element, ctx)) command = print_verbatim_source(element, ctx);
  if (!command) command = printer(element, ctx);
  return attach_comments(element, *command, ctx, previous);
}

namespace {

// The leading notes and the trailing ones around the command: first `held` (notes that stood before the
// element's `;`, so before its own trailing notes), then the trailing notes of `notes`. A trailing line
// note before a `;` is held until the element that the `;` ends is printed.
Cmd place_notes_around(const Cmd& command, std::span<const AstComment> notes, NoteList held, Ctx& ctx) {
  pprinter::Doc& doc = ctx.doc();
  Cmds leading;
  NoteList trailing = std::move(held);
  for (const AstComment& comment : notes) {
    if (comment.position == CommentPosition::inner) continue;
    if (!ctx.printer().mark_comment_printed(comment)) continue;
    if (comment.position == CommentPosition::leading) {
      std::string storage;
      leading.push_back(
          pprinter::print_leading_comment(doc, comment_view(comment, storage), ctx.style_of(comment)));
    } else if (semicolon_after(comment)) {
      ctx.held_notes().push_back(&comment);
    } else {
      trailing.push_back(&comment);
    }
  }
  const Cmd with_trailing = append_trailing_notes(command, trailing, ctx);
  if (leading.empty()) return with_trailing;
  const Cmd before = mark_leading_notes(ctx, concat(ctx, std::span<const Cmd>(leading)));
  return doc.relabel(with_trailing, [&](Cmd inner) { return Cmd(doc.concat({before, inner})); });
}

}  // namespace

Cmd attach_notes(const Element& element, const Cmd& command, Ctx& ctx, const Element* previous) {
  const std::span<const AstComment> notes = notes_of(element);
  Cmd result = command;
  if (!notes.empty()) {
    result = place_inner_notes(result, notes, ctx, fmt::format("{}", element.type_id()));
    check_inner_notes_printed(notes, ctx);
  }
  result = place_notes_around(result, notes, take_notes_held_for(element, ctx), ctx);
  if (previous == nullptr) return result;
  const Element* owner = element.parent_element();
  if (owner != nullptr && owner->is(Types::OwningMembership)) return result;
  const auto first = start_of(element);
  const auto last = end_of(*previous);
  if (!first || !last) return result;
  if (static_cast<std::int64_t>(first->row) - static_cast<std::int64_t>(last->row) <= 1) return result;
  pprinter::Doc& doc = ctx.doc();
  return doc.relabel(result, [&](Cmd inner) { return Cmd(doc.concat({doc.hardline(), inner})); });
}

Cmd surround_with_comments(const Cmd& command, const Element& element, Ctx& ctx) {
  const std::span<const AstComment> notes = notes_of(element);
  if (notes.empty()) return command;
  Cmd result = place_inner_notes(command, notes, ctx, fmt::format("{}", element.type_id()));
  return place_outer_notes(result, notes, ctx);
}

Cmd place_inner_notes(const Cmd& command, std::span<const AstComment> notes, Ctx& ctx,
                      std::string_view name) {
  Cmds printed;
  for (const AstComment& comment : notes) {
    if (comment.position != CommentPosition::inner) continue;
    if (!ctx.printer().mark_comment_printed(comment)) continue;
    printed.push_back(print_note(ctx, comment));
  }
  if (printed.empty()) return command;
  spdlog::warn("Internal issue: not all inner notes were explicitly printed for {}", name);
  pprinter::Doc& doc = ctx.doc();
  const Cmd joined = join_notes(ctx, printed, true);
  return doc.relabel(command, [&](Cmd inner) { return Cmd(doc.concat({inner, joined})); });
}

Cmd place_outer_notes(const Cmd& command, std::span<const AstComment> notes, Ctx& ctx) {
  check_inner_notes_printed(notes, ctx);
  return place_notes_around(command, notes, {}, ctx);
}

Cmd append_held_notes(const Cmd& command, Ctx& ctx) {
  const NoteList held(ctx.held_notes().begin(), ctx.held_notes().end());
  ctx.held_notes().clear();
  return append_trailing_notes(command, held, ctx);
}

Cmd mark_leading_notes(Ctx& ctx, const Cmd& notes) {
  pprinter::Doc& doc = ctx.doc();
  // A line note still waiting for the end of its line must not be written after the text of these
  // notes: it would swallow them.
  return doc.label(leading_notes_label(), doc.concat({doc.line_suffix_boundary(), notes}));
}

bool starts_with_leading_notes(const Cmd& command) {
  return edge_notes(command, false) == leading_notes_label();
}

bool ends_with_trailing_notes(const Cmd& command) {
  return edge_notes(command, true) == trailing_notes_label();
}

Cmd break_before_leading_notes(Ctx& ctx, const Cmd& command) {
  if (!starts_with_leading_notes(command)) return command;
  return concat(ctx, {ctx.doc().hardline(), command});
}

Cmd attach_chain_comments(std::span<const Element* const> chain, Cmd command, Ctx& ctx) {
  if (chain.size() < 2) return command;
  for (std::size_t i = chain.size() - 1; i-- > 0;) {
    const Element& element = *chain[i];
    if (has_format_ignore_pragma(element, ctx)) {
      if (auto verbatim = print_verbatim_source(element, ctx)) command = *verbatim;
    }
    command = attach_comments(element, command, ctx, nullptr);
  }
  return command;
}

std::optional<Cmd> print_unprinted_inner_comments(const Element& element, Ctx& ctx, bool indented) {
  Cmds printed;
  for (const AstComment& comment : notes_of(element)) {
    if (comment.position != CommentPosition::inner) continue;
    if (!ctx.printer().mark_comment_printed(comment)) continue;
    printed.push_back(print_note(ctx, comment));
  }
  if (printed.empty()) return std::nullopt;
  Cmd joined = join_notes(ctx, printed, false);
  return indented ? indent(ctx, joined) : joined;
}

std::optional<Cmd> print_body_inner_comments(const Element& element, Ctx& ctx, bool break_body, bool bare) {
  Cmds printed;
  const AstComment* last = nullptr;
  for (const AstComment& comment : notes_of(element)) {
    if (comment.position != CommentPosition::inner) continue;
    if (!ctx.printer().mark_comment_printed(comment)) continue;
    printed.push_back(print_note(ctx, comment));
    last = &comment;
  }
  if (printed.empty()) return std::nullopt;
  const Cmd joined = join_notes(ctx, printed, false);
  if (bare) return joined;
  const Cmd separator = last->multiline && !break_body ? ctx.doc().line() : ctx.doc().hardline();
  return concat(ctx, {indent(ctx, joined), separator});
}

}  // namespace norvex::sysml::detail

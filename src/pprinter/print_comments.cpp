#include "pprinter/print_comments.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "core/text.hpp"

namespace norvex::pprinter {

namespace {

std::string_view without_final_carriage_return(std::string_view line) {
  if (line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// One command per line of a block comment's body, as the line mode asks.
CommandRef<CommandSpan> block_comment_lines(Doc& doc, std::string_view body, std::uint8_t line_mode) {
  return doc.build_span([&doc, body, line_mode](SpanBuilder& lines) {
    if (body.empty()) {
      return;
    }
    std::string_view rest = body;
    while (true) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      if (line_mode == 1) {
        lines.push_back(doc.text(trim_right(line)));
      } else if (line_mode == 2 && trim(line).empty()) {
        // Takes back the blanks already written on the line (a continuation prefix and its
        // space) and writes nothing.
        lines.push_back(doc.concat({doc.trim(), doc.empty()}));
      } else {
        lines.push_back(doc.text(without_final_carriage_return(line)));
      }
      if (end == std::string_view::npos) {
        break;
      }
      rest.remove_prefix(end + 1);
    }
  });
}

// Rows between two source positions; 0 when either is unknown.
std::int64_t rows_between(std::optional<std::uint32_t> from, std::optional<std::uint32_t> to) {
  if (!from || !to) {
    return 0;
  }
  return static_cast<std::int64_t>(*to) - static_cast<std::int64_t>(*from);
}

std::optional<std::uint32_t> start_row(const Comment& comment) {
  return comment.position ? std::optional(comment.position->start_row) : std::nullopt;
}

std::optional<std::uint32_t> end_row(const Comment& comment) {
  return comment.position ? std::optional(comment.position->end_row) : std::nullopt;
}

}  // namespace

std::string_view comment_kind_name(CommentKind kind) noexcept {
  switch (kind) {
    case CommentKind::Line:
      return "line";
    case CommentKind::Block:
      return "block";
  }
  return "unknown";
}

BlockCommentStyle::Override::Override(BlockCommentStyle& style, std::uint8_t close_indent,
                                      std::uint8_t line_mode, std::uint8_t multiline)
    : style_(style),
      close_indent_(std::exchange(style.close_indent, close_indent)),
      line_mode_(std::exchange(style.line_mode, line_mode)),
      multiline_(std::exchange(style.multiline, multiline)) {}

BlockCommentStyle::Override::~Override() {
  style_.close_indent = close_indent_;
  style_.line_mode = line_mode_;
  style_.multiline = multiline_;
}

CommandRef<> print_comment(Doc& doc, const Comment& comment, const CommentStyle& style) {
  if (comment.kind == CommentKind::Line) {
    return print_line_comment(doc, comment.text, style);
  }
  return print_block_comment(doc, comment.text, style.block);
}

CommandRef<> print_line_comment(Doc& doc, std::string_view text, const CommentStyle& style) {
  return doc.concat({style.line_prefix, doc.space(), doc.text(text)});
}

CommandRef<> print_block_comment(Doc& doc, std::string_view text, const BlockCommentStyle& style) {
  std::string_view body = text;
  bool multiline = false;
  if (body.ends_with('\n')) {
    body.remove_suffix(1);
    body = without_final_carriage_return(body);
    multiline = true;
  } else {
    multiline = style.multiline == 1 || (style.multiline == 2 && body.find('\n') != std::string_view::npos);
  }
  const CommandRef<> line_break = style.line_mode == 1 ? doc.hardline() : doc.literalline();
  const CommandRef<> separator = style.line_prefix
                                     ? CommandRef<>(doc.concat({line_break, *style.line_prefix, doc.space()}))
                                     : line_break;
  const CommandRef<> opening_gap =
      text.starts_with('\n') || text.starts_with("\r\n") ? doc.empty() : doc.space();
  const CommandRef<> lines = doc.join(block_comment_lines(doc, body, style.line_mode), separator);
  // On a line of its own, the closing delimiter is aligned `close_indent` further.
  const CommandRef<> closing_gap =
      multiline ? doc.align(Spaces{style.close_indent}, doc.hardline()) : doc.space();
  return doc.concat({style.open, opening_gap, lines, closing_gap, style.close});
}

CommandRef<> print_leading_comment(Doc& doc, const Comment& comment, const CommentStyle& style) {
  const std::int64_t lines_after = rows_between(end_row(comment), comment.next_start_row);
  CommandRef<> separator = doc.hardline();
  if (comment.kind != CommentKind::Line) {
    if (lines_after <= 0) {
      separator = doc.space();
    } else if (rows_between(comment.previous_end_row, start_row(comment)) <= 0) {
      // A comment that shares its row with what precedes it breaks only when its group does.
      separator = doc.line();
    }
  }
  const CommandRef<> printed = print_comment(doc, comment, style);
  if (lines_after >= 2) {
    // Keeps the blank line that followed the comment.
    return doc.concat({printed, separator, doc.hardline()});
  }
  return doc.concat({printed, separator});
}

TrailingComment print_trailing_comment(Doc& doc, const Comment& comment, const CommentStyle& style,
                                       const std::optional<TrailingComment>& previous) {
  const CommandRef<> printed = print_comment(doc, comment, style);
  const std::int64_t lines_before = rows_between(comment.previous_end_row, start_row(comment));
  const bool after_line_suffix = previous && previous->line_suffix;
  if (lines_before > 0 || (after_line_suffix && previous->kind == CommentKind::Line)) {
    const CommandRef<> blank_line = lines_before >= 2 ? doc.hardline() : doc.empty();
    return {doc.line_suffix(doc.concat({doc.hardline(), blank_line, printed})), comment.kind, true};
  }
  if (comment.kind != CommentKind::Line && !after_line_suffix) {
    return {doc.concat({doc.space(), printed}), comment.kind, false};
  }
  // Waits for the end of its line and breaks the enclosing group.
  return {doc.concat({doc.line_suffix(doc.concat({doc.space(), printed})), doc.break_parent()}), comment.kind,
          true};
}

void throw_unprinted_inner_comment(const Comment& comment) {
  const std::uint64_t line = comment.position ? std::uint64_t{comment.position->start_row} + 1 : 1;
  const std::uint64_t column = comment.position ? std::uint64_t{comment.position->start_column} + 1 : 1;
  throw std::runtime_error(fmt::format("Unprinted inner {} comment '{}' at {}:{}",
                                       comment_kind_name(comment.kind), comment.text, line, column));
}

}  // namespace norvex::pprinter

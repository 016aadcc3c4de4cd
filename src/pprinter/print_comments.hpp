#pragma once

// Source comments as layout commands: line and block comments with their delimiters and
// continuation prefixes, the spacing that places a comment before or after its element, and
// the error for a comment left unprinted.

#include <cstdint>
#include <optional>
#include <string_view>

#include "pprinter/doc.hpp"

namespace norvex::pprinter {

enum class CommentKind : std::uint8_t { Line = 0, Block = 1 };

// "line", "block", or "unknown" for any other value.
std::string_view comment_kind_name(CommentKind kind) noexcept;

// Zero-based rows and column of the comment in its source.
struct CommentPosition {
  std::uint32_t start_row = 0;
  std::uint32_t start_column = 0;
  std::uint32_t end_row = 0;
};

// A comment as the printers need it; the caller fills it from its syntax tree.
struct Comment {
  CommentKind kind = CommentKind::Line;
  // The text without its delimiters.
  std::string_view text;
  // Absent when the comment has no place in a source.
  std::optional<CommentPosition> position;
  // The end row of what precedes the comment and the start row of what follows it, when there
  // is such a thing.
  std::optional<std::uint32_t> previous_end_row;
  std::optional<std::uint32_t> next_start_row;
};

struct BlockCommentStyle {
  // Overrides `close_indent`, `line_mode` and `multiline` and puts the earlier values back at
  // its end.
  class Override {
   public:
    Override(BlockCommentStyle& style, std::uint8_t close_indent, std::uint8_t line_mode,
             std::uint8_t multiline);
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;
    ~Override();

   private:
    BlockCommentStyle& style_;
    std::uint8_t close_indent_;
    std::uint8_t line_mode_;
    std::uint8_t multiline_;
  };

  Override scoped_override(std::uint8_t close_indent, std::uint8_t line_mode, std::uint8_t multiline) {
    return Override(*this, close_indent, line_mode, multiline);
  }

  CommandRef<> open;
  CommandRef<> close;
  // Written at the start of every continuation line.
  std::optional<CommandRef<>> line_prefix;
  // Spaces by which a closing delimiter on a line of its own is aligned.
  std::uint8_t close_indent = 0;
  // 0 keeps every line and joins them with literal line breaks; 1 drops trailing whitespace
  // and joins with hard line breaks; 2 is 0 but turns a blank line into a trim and nothing.
  std::uint8_t line_mode = 0;
  // When the closing delimiter gets a line of its own: 0 when the text ends with a line end,
  // 1 always, 2 when the text holds a line break.
  std::uint8_t multiline = 0;
};

struct CommentStyle {
  BlockCommentStyle::Override scoped_override(std::uint8_t close_indent, std::uint8_t line_mode,
                                              std::uint8_t multiline) {
    return block.scoped_override(close_indent, line_mode, multiline);
  }

  // Written before the text of a line comment.
  CommandRef<> line_prefix;
  BlockCommentStyle block;
};

// A comment printed after an element, kept by the caller for the next comment after it.
struct TrailingComment {
  CommandRef<> command;
  CommentKind kind = CommentKind::Line;
  // Placed as a line suffix.
  bool line_suffix = false;
};

CommandRef<> print_comment(Doc& doc, const Comment& comment, const CommentStyle& style);
CommandRef<> print_line_comment(Doc& doc, std::string_view text, const CommentStyle& style);
CommandRef<> print_block_comment(Doc& doc, std::string_view text, const BlockCommentStyle& style);
// The comment and the spacing that follows it before its element; a blank line after it in
// the source is kept.
CommandRef<> print_leading_comment(Doc& doc, const Comment& comment, const CommentStyle& style);
// A comment after an element: inline after a space, as a line suffix that ends its line, or on
// a line of its own (keeping at most one blank line).
TrailingComment print_trailing_comment(Doc& doc, const Comment& comment, const CommentStyle& style,
                                       const std::optional<TrailingComment>& previous);
// Raises "Unprinted inner {kind} comment '{text}' at {line}:{column}" (1-based) as
// `std::runtime_error`.
[[noreturn]] void throw_unprinted_inner_comment(const Comment& comment);

}  // namespace norvex::pprinter

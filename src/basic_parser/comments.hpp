#pragma once
// Source notes attached to model nodes and references: the attached record (`AstComment`), where it
// stands relative to its owner (`CommentPosition`), and the growable store that nodes and references keep
// them in, allocated from the document's memory resource.

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>

#include "core/string_id.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex {

class BasicAstNode;

// Where a note stands relative to the element it is attached to.
enum class CommentPosition : std::uint8_t { leading = 0, inner = 1, trailing = 2 };

std::string_view to_string(CommentPosition position) noexcept;

// One note attached by the builder; its syntax nodes are runtime nodes, null where there is none.
struct AstComment {
  // The note, the note again (the span that printers cover) and the node that follows the note.
  std::array<TSNode, 3> nodes{};
  std::uint8_t multiline = 0;
  // 0: after code on the line where the previous child ends; 1: on lines of its own; 2: code follows on
  // the note's last line.
  std::uint8_t placement = 0;
  CommentPosition position = CommentPosition::inner;
  std::pmr::string text;
  // Empty unless the language builder names the note, or it is attached to a reference's name.
  StringID name;
  BasicAstNode* before = nullptr;
  BasicAstNode* under = nullptr;
  BasicAstNode* after = nullptr;
};

// The notes of one owner, in attachment order; capacity grows to the next power of two.
struct CommentStore {
  std::pmr::memory_resource* resource;
  std::size_t size;
  std::size_t capacity;
  AstComment* rows;
};

namespace detail {

std::span<const AstComment> comments_of(const CommentStore* store) noexcept;
// Moves the note into the store, creating the store on first use; the note's text is left empty.
void append_comment(CommentStore*& store, std::pmr::memory_resource* resource, AstComment&& comment);
void destroy_comments(CommentStore*& store) noexcept;

}  // namespace detail
}  // namespace norvex

// Writes "leading", "inner" or "trailing" ("unknown" for any other value), honouring fill, alignment,
// width and precision.
template <>
struct fmt::formatter<norvex::CommentPosition> : fmt::formatter<std::string_view> {
  auto format(norvex::CommentPosition position, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(norvex::to_string(position), ctx);
  }
};

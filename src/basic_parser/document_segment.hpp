#pragma once
// DocumentSegment: the place of a diagnostic, a UTF-8 range of the source text with its byte offsets,
// derived from a syntax node or from a model node (its own syntax node, the n-th child in a grammar
// field, or the n-th child of a grammar symbol). A segment whose fields are all zero stands for a
// diagnostic without source position.

#include <cstdint>
#include <string_view>

#include "core/protocol_types.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex {

class BasicAstNode;

// The position of a syntax node's start or end: its row and its byte column.
PositionUtf8 cst_start_position(const CstNode& node) noexcept;
PositionUtf8 cst_end_position(const CstNode& node) noexcept;
RangeUtf8 cst_range(const CstNode& node) noexcept;
RangeUtf8 cst_start_range(const CstNode& node) noexcept;
RangeUtf8 cst_end_range(const CstNode& node) noexcept;

struct DocumentSegment {
  RangeUtf8 range;
  std::uint64_t offset = 0;
  std::uint64_t end = 0;

  static DocumentSegment from_cst(const CstNode& node) noexcept;
  // An empty segment at the node's start (end).
  static DocumentSegment from_cst_start(const CstNode& node) noexcept;
  static DocumentSegment from_cst_end(const CstNode& node) noexcept;
  // The segment of the nearest syntax node up the model node's parents; all zero when none has one.
  static DocumentSegment from_node(const BasicAstNode& node);
  // The `index`-th child of the node's syntax node in the field (or with the grammar symbol's name);
  // the last match when there are fewer, the node's own segment when there is none.
  static DocumentSegment from_node_field(const BasicAstNode& node, std::string_view field,
                                         std::uint32_t index);
  static DocumentSegment from_node_symbol(const BasicAstNode& node, std::string_view symbol,
                                          std::uint32_t index);

  friend bool operator==(const DocumentSegment&, const DocumentSegment&) = default;
};

}  // namespace norvex

template <>
struct fmt::formatter<norvex::DocumentSegment>
    : norvex::detail::RecordFormatterBase<norvex::DocumentSegment> {
  static void fields(norvex::detail::RecordFormatter& out, const norvex::DocumentSegment& segment) {
    out.field("{}", "range", out.nested(segment.range));
    out.field("{}", "offset", segment.offset);
    out.field("{}", "end", segment.end);
  }
};

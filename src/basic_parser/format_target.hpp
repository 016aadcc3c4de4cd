#pragma once
// The range-format target search of the formatter: the smallest piece of a model that covers a byte
// range, either one node to format whole or a run of consecutive children of one node. Nodes are measured
// by the bytes their syntax node and their attached notes occupy; a node's children come in chunks from
// the formatter, in text order.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "basic_parser/ast_node.hpp"
#include "core/record_format.hpp"
#include "fs/function_ref.hpp"

namespace norvex {

// The half-open byte interval [offset, end).
struct ByteSpan {
  std::uint32_t offset = 0;
  std::uint32_t end = 0;

  // `offset` in the low half.
  constexpr std::uint64_t packed() const noexcept { return (std::uint64_t{end} << 32) | offset; }
  friend bool operator==(ByteSpan, ByteSpan) = default;
};

// A child's place: which chunk of its parent, and which child within it.
struct ChunkPos {
  std::uint32_t chunk = 0;
  std::uint32_t node = 0;
  friend bool operator==(ChunkPos, ChunkPos) = default;
};

// The children [first, last) of the target's node; `last` names the child after the run's last.
struct ChildRun {
  ChunkPos first;
  ChunkPos last;
  friend bool operator==(const ChildRun&, const ChildRun&) = default;
};
// The node whole, reached by descending into it, none of whose children overlaps the range.
struct DescendedNode {
  friend bool operator==(DescendedNode, DescendedNode) = default;
};
// The node whole, because the range reaches beyond its children or it has none.
struct WholeNode {
  friend bool operator==(WholeNode, WholeNode) = default;
};

struct FormatTarget {
  using Target = std::variant<std::monostate, ChildRun, DescendedNode, WholeNode>;

  FormatTarget(const BasicAstNode* node, Target target, std::uint32_t level) noexcept
      : node(node), target(target), level(level) {}
  // Copying a target without its alternative is a broken contract.
  FormatTarget(const FormatTarget& other);
  FormatTarget& operator=(const FormatTarget& other);

  const BasicAstNode* node;
  Target target;
  // Levels between the root and the parent of what is formatted.
  std::uint32_t level;
};

// Chunk i of a node's children: nothing past the last chunk, else one child or a list (maybe empty).
using FormatChunk = std::optional<std::variant<const BasicAstNode*, std::span<const BasicAstNode* const>>>;
using FormatChunkSource = fs::FunctionRef<FormatChunk(const BasicAstNode& node, std::uint32_t chunk)>;

// The bytes of the node's syntax node and of its notes; none when neither has a syntax node.
std::optional<ByteSpan> node_span(const BasicAstNode& node);
// From the first node with a span to the last one with a span.
std::optional<ByteSpan> nodes_span(std::span<const BasicAstNode* const> nodes);
// Whether `span` overlaps `range`; an empty span at the range's start overlaps, and an empty range
// overlaps what contains it.
bool overlaps(ByteSpan span, ByteSpan range) noexcept;
ByteSpan span_union(ByteSpan a, ByteSpan b) noexcept;

std::optional<FormatTarget> find_format_target(const BasicAstNode& root, ByteSpan range,
                                               FormatChunkSource chunks);

}  // namespace norvex

template <>
struct fmt::formatter<norvex::ByteSpan> : norvex::detail::RecordFormatterBase<norvex::ByteSpan> {
  static void fields(norvex::detail::RecordFormatter& out, const norvex::ByteSpan& span) {
    out.field("{}", "offset", span.offset);
    out.field("{}", "end", span.end);
  }
};

template <>
struct fmt::formatter<norvex::ChunkPos> : norvex::detail::RecordFormatterBase<norvex::ChunkPos> {
  static void fields(norvex::detail::RecordFormatter& out, const norvex::ChunkPos& pos) {
    out.field("{}", "chunk", pos.chunk);
    out.field("{}", "node", pos.node);
  }
};

template <>
struct fmt::formatter<norvex::ChildRun> : norvex::detail::RecordFormatterBase<norvex::ChildRun> {
  // A run whose ends are equal shows neither.
  static void fields(norvex::detail::RecordFormatter& out, const norvex::ChildRun& run) {
    if (run.first == run.last) return;
    out.field("{}", "first", out.nested(run.first));
    out.field("{}", "last", out.nested(run.last));
  }
};

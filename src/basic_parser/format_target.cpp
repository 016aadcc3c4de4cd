#include "basic_parser/format_target.hpp"

#include <algorithm>
#include <limits>

#include "core/contract.hpp"

namespace norvex {

FormatTarget::FormatTarget(const FormatTarget& other)
    : node(other.node), target(other.target), level(other.level) {
  NORVEX_PRECONDITION(target.index() != 0, "a format target without its alternative");
}

FormatTarget& FormatTarget::operator=(const FormatTarget& other) {
  NORVEX_PRECONDITION(other.target.index() != 0, "a format target without its alternative");
  node = other.node;
  target = other.target;
  level = other.level;
  return *this;
}

std::optional<ByteSpan> node_span(const BasicAstNode& node) {
  std::uint32_t start = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t end = 0;
  const auto take = [&](const TSNode& raw) {
    if (ts_node_is_null(raw)) return;
    start = std::min(start, ts_node_start_byte(raw));
    end = std::max(end, ts_node_end_byte(raw));
  };
  for (const AstComment& comment : node.comments()) take(comment.nodes[0]);
  if (auto cst = node.cst_node()) take(cst->raw());
  if (start == std::numeric_limits<std::uint32_t>::max() || end == 0) return std::nullopt;
  return ByteSpan{start, end};
}

std::optional<ByteSpan> nodes_span(std::span<const BasicAstNode* const> nodes) {
  std::optional<ByteSpan> front, back;
  std::size_t front_at = 0;
  for (; front_at < nodes.size() && !front; ++front_at) front = node_span(*nodes[front_at]);
  for (std::size_t i = nodes.size(); i > front_at && !back; --i) back = node_span(*nodes[i - 1]);
  if (front && back) return span_union(*front, *back);
  return front ? front : back;
}

bool overlaps(ByteSpan span, ByteSpan range) noexcept {
  const std::uint32_t s = span.offset, e = span.end, S = range.offset, E = range.end;
  return (S <= s && s < E) || ((s <= S || e < E) && S < e) || (s < E && E < e);
}

ByteSpan span_union(ByteSpan a, ByteSpan b) noexcept {
  return ByteSpan{std::min(a.offset, b.offset), std::max(a.end, b.end)};
}

namespace {

std::span<const BasicAstNode* const> children_of(const FormatChunk& chunk) {
  if (const auto* single = std::get_if<const BasicAstNode*>(&*chunk)) return {single, 1};
  return std::get<std::span<const BasicAstNode* const>>(*chunk);
}

bool child_overlaps(const BasicAstNode* child, ByteSpan range) {
  const auto span = node_span(*child);
  return span && overlaps(*span, range);
}

}  // namespace

std::optional<FormatTarget> find_format_target(const BasicAstNode& root, ByteSpan range,
                                               FormatChunkSource chunks) {
  const auto root_cst = root.cst_node();
  if (!root_cst || root_cst->start_byte() >= range.end || root_cst->end_byte() <= range.offset)
    return std::nullopt;
  std::uint32_t depth = 0;
  const BasicAstNode* current = &root;
  FormatChunk chunk = chunks(root, 0);
  if (!chunk) return std::nullopt;

  while (true) {
    bool found_first = false, found_last = false, examined = false, first_is_origin = false,
         last_ends_chunk = false;
    ChunkPos first, last;
    const BasicAstNode* first_node = nullptr;
    const BasicAstNode* last_node = nullptr;
    for (std::uint32_t number = 0; chunk; chunk = chunks(*current, ++number)) {
      const auto children = children_of(chunk);
      if (children.empty()) continue;
      std::size_t floor = 0;
      if (!found_first) {
        const auto hit =
            std::ranges::find_if(children, [&](const BasicAstNode* c) { return child_overlaps(c, range); });
        if (hit == children.end()) {
          examined = true;
          continue;
        }
        floor = static_cast<std::size_t>(hit - children.begin());
        found_first = true;
        first = {number, static_cast<std::uint32_t>(floor)};
        first_node = *hit;
        first_is_origin = number == 0 && floor == 0;
      }
      bool found_here = false;
      for (std::size_t i = children.size(); i > floor; --i) {
        if (child_overlaps(children[i - 1], range)) {
          found_here = true;
          found_last = true;
          last = {number, static_cast<std::uint32_t>(i - 1)};
          last_node = children[i - 1];
          last_ends_chunk = i == children.size();
          break;
        }
      }
      if (!found_here) {
        last_ends_chunk = false;
        break;
      }
      if (!last_ends_chunk) break;
    }

    if (!found_first) {
      if (depth == 0) return std::nullopt;
      return FormatTarget(
          current, examined ? FormatTarget::Target(DescendedNode{}) : FormatTarget::Target(WholeNode{}),
          depth - 1);
    }
    if (first_is_origin) {
      const ByteSpan first_span = *node_span(*first_node);
      if (first_span.offset >= range.end) {
        if (depth == 0) return std::nullopt;
        return FormatTarget(current, WholeNode{}, depth - 1);
      }
      if (last_ends_chunk && first_span.offset > range.offset) {
        return FormatTarget(current, WholeNode{}, depth == 0 ? 0 : depth - 1);
      }
    }
    if (found_last && last_node != first_node) {
      return FormatTarget(current, ChildRun{first, {last.chunk, last.node + 1}}, depth);
    }
    ++depth;
    current = first_node;
    chunk = chunks(*current, 0);
    if (!chunk) return FormatTarget(current, WholeNode{}, depth - 1);
  }
}

}  // namespace norvex

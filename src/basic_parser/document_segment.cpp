#include "basic_parser/document_segment.hpp"

#include "basic_parser/ast_node.hpp"
#include "basic_parser/cst_navigation.hpp"

namespace norvex {

namespace {

PositionUtf8 position_of(TSPoint point) noexcept { return {point.row, point.column}; }

template <class Matches>
DocumentSegment nth_child(const BasicAstNode& node, std::uint32_t index, Matches&& matches) {
  const auto cst = node.cst_node();
  if (!cst) return DocumentSegment::from_node(node);
  auto& cursor = detail::thread_cursor(*cst);
  if (!cursor.goto_first_child()) return DocumentSegment::from_cst(*cst);
  std::uint32_t count = 0;
  std::optional<CstNode> last;
  do {
    if (!matches(cursor)) continue;
    if (count == index) return DocumentSegment::from_cst(cursor.current_node());
    last = cursor.current_node();
    ++count;
  } while (cursor.goto_next_sibling());
  return DocumentSegment::from_cst(last.value_or(*cst));
}

}  // namespace

PositionUtf8 cst_start_position(const CstNode& node) noexcept { return position_of(node.start_point()); }
PositionUtf8 cst_end_position(const CstNode& node) noexcept { return position_of(node.end_point()); }
RangeUtf8 cst_range(const CstNode& node) noexcept {
  return {cst_start_position(node), cst_end_position(node)};
}
RangeUtf8 cst_start_range(const CstNode& node) noexcept {
  return {cst_start_position(node), cst_start_position(node)};
}
RangeUtf8 cst_end_range(const CstNode& node) noexcept {
  return {cst_end_position(node), cst_end_position(node)};
}

DocumentSegment DocumentSegment::from_cst(const CstNode& node) noexcept {
  return {cst_range(node), node.start_byte(), node.end_byte()};
}

DocumentSegment DocumentSegment::from_cst_start(const CstNode& node) noexcept {
  return {cst_start_range(node), node.start_byte(), node.start_byte()};
}

DocumentSegment DocumentSegment::from_cst_end(const CstNode& node) noexcept {
  return {cst_end_range(node), node.end_byte(), node.end_byte()};
}

DocumentSegment DocumentSegment::from_node(const BasicAstNode& node) {
  for (const BasicAstNode* current = &node; current != nullptr; current = current->parent()) {
    if (const auto cst = current->cst_node()) return from_cst(*cst);
  }
  return {};
}

DocumentSegment DocumentSegment::from_node_field(const BasicAstNode& node, std::string_view field,
                                                 std::uint32_t index) {
  return nth_child(node, index, [&](const tree_sitter::TreeCursor& cursor) {
    const auto name = cursor.current_field_name();
    return name && *name == field;
  });
}

DocumentSegment DocumentSegment::from_node_symbol(const BasicAstNode& node, std::string_view symbol,
                                                  std::uint32_t index) {
  return nth_child(node, index, [&](const tree_sitter::TreeCursor& cursor) {
    return cursor.current_node().type() == symbol;
  });
}

}  // namespace norvex

#pragma once
// Helpers of the read-only IDE feature tests: positions named by the text around them, a cursor put on
// the innermost syntax node at such a position, and the model element built from a named declaration.

#include <stdexcept>
#include <string>
#include <string_view>

#include "basic_ide/features/utils.hpp"
#include "highlight_fixture.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex::sysml::ide::testing {

// The position of the first character of the `occurrence`-th (0-based) `needle` in the text, moved by
// `shift` characters on its line.
inline PositionUtf8 position_of(std::string_view text, std::string_view needle, int occurrence = 0,
                                std::uint64_t shift = 0) {
  std::size_t at = text.find(needle);
  for (int i = 0; i < occurrence && at != std::string_view::npos; ++i) at = text.find(needle, at + 1);
  if (at == std::string_view::npos) throw std::invalid_argument(std::string("no ") + std::string(needle));
  const std::size_t line_start =
      text.rfind('\n', at) == std::string_view::npos ? 0 : text.rfind('\n', at) + 1;
  std::uint64_t line = 0;
  for (std::size_t i = 0; i < at; ++i) line += text[i] == '\n' ? 1 : 0;
  return {line, at - line_start + shift};
}

inline tree_sitter::TreeCursor cursor_at(const BasicDocument& document, PositionUtf8 position) {
  tree_sitter::TreeCursor cursor(document.cst()->root_node());
  ::norvex::ide::cursor_at_position(cursor, position);
  return cursor;
}

// The text of a syntax node.
inline std::string_view node_text(const BasicDocument& document, const tree_sitter::Node& node) {
  return node.text(document.text_document()->unsafe_get().text());
}

// The element declared by the name at the position.
inline const Element& declared_at(const BasicDocument& document, PositionUtf8 position) {
  tree_sitter::TreeCursor cursor = cursor_at(document, position);
  const ::norvex::ide::SymbolAtCursor symbol = ::norvex::ide::symbol_at_cursor(document, cursor);
  if (!symbol || symbol->index() != 0) throw std::invalid_argument("no declaration there");
  return static_cast<const Element&>(*std::get<0>(*symbol).element);
}

}  // namespace norvex::sysml::ide::testing

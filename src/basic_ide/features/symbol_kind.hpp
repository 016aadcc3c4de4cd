#pragma once
// The IDE's own classification of model elements (`norvex::ide::SymbolKind`, 29 values) and its
// translations into the editor protocol's vocabularies: LSP symbol kind, semantic token type and
// completion item kind. The language-specific classification lives with each language's IDE code.

#include <cstdint>

#include "protocol.lsp/enumerations.hpp"

namespace norvex::ide {

enum class SymbolKind : std::uint8_t {
  Module = 0,
  Namespace = 1,
  Type = 2,
  Package = 3,
  Class = 4,
  Method = 5,
  Property = 6,
  Field = 7,
  Constructor = 8,
  Enum = 9,
  Interface = 10,
  Function = 11,
  Variable = 12,
  Parameter = 13,
  Constant = 14,
  String = 15,
  Number = 16,
  Boolean = 17,
  Array = 18,
  Object = 19,
  Key = 20,
  Null = 21,
  EnumMember = 22,
  Struct = 23,
  Event = 24,
  Operator = 25,
  TypeParameter = 26,
  Macro = 27,
  Decorator = 28,
};

inline constexpr std::uint8_t symbol_kind_count = 29;

// Each throws std::out_of_range for a value of 29 or more.
::norvex::protocol::lsp::SymbolKind symbol_kind_to_lsp_symbol_kind(SymbolKind kind);
::norvex::protocol::lsp::SemanticTokenTypes symbol_kind_to_semantic_token_type(SymbolKind kind);
::norvex::protocol::lsp::CompletionItemKind symbol_kind_to_completion_item_kind(SymbolKind kind);

}  // namespace norvex::ide

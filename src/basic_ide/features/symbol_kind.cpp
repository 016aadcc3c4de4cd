#include "basic_ide/features/symbol_kind.hpp"

#include <array>
#include <stdexcept>

namespace norvex::ide {
namespace {

namespace lsp = ::norvex::protocol::lsp;
using LspKind = lsp::SymbolKind;
using TokenType = lsp::SemanticTokenTypes;
using ItemKind = lsp::CompletionItemKind;

// One row per SymbolKind value, in value order.
struct Translation {
  LspKind lsp;
  TokenType token;
  ItemKind item;
};

constexpr std::array<Translation, symbol_kind_count> translations{{
    {LspKind::Module, TokenType::Namespace, ItemKind::Module},                    // Module
    {LspKind::Namespace, TokenType::Namespace, ItemKind::Module},                 // Namespace
    {LspKind::Class, TokenType::Type, ItemKind::Class},                           // Type
    {LspKind::Package, TokenType::Namespace, ItemKind::Module},                   // Package
    {LspKind::Class, TokenType::Class, ItemKind::Class},                          // Class
    {LspKind::Method, TokenType::Method, ItemKind::Method},                       // Method
    {LspKind::Property, TokenType::Property, ItemKind::Property},                 // Property
    {LspKind::Field, TokenType::Property, ItemKind::Field},                       // Field
    {LspKind::Constructor, TokenType::Method, ItemKind::Constructor},             // Constructor
    {LspKind::Enum, TokenType::Enum, ItemKind::Enum},                             // Enum
    {LspKind::Interface, TokenType::Interface, ItemKind::Interface},              // Interface
    {LspKind::Function, TokenType::Function, ItemKind::Function},                 // Function
    {LspKind::Variable, TokenType::Variable, ItemKind::Variable},                 // Variable
    {LspKind::Variable, TokenType::Parameter, ItemKind::Variable},                // Parameter
    {LspKind::Constant, TokenType::Variable, ItemKind::Constant},                 // Constant
    {LspKind::String, TokenType::String, ItemKind::Value},                        // String
    {LspKind::Number, TokenType::Number, ItemKind::Value},                        // Number
    {LspKind::Boolean, TokenType::Keyword, ItemKind::Value},                      // Boolean
    {LspKind::Array, TokenType::Variable, ItemKind::Value},                       // Array
    {LspKind::Object, TokenType::Variable, ItemKind::Value},                      // Object
    {LspKind::Key, TokenType::Variable, ItemKind::Value},                         // Key
    {LspKind::Null, TokenType::Keyword, ItemKind::Constant},                      // Null
    {LspKind::EnumMember, TokenType::EnumMember, ItemKind::EnumMember},           // EnumMember
    {LspKind::Struct, TokenType::Struct, ItemKind::Struct},                       // Struct
    {LspKind::Event, TokenType::Event, ItemKind::Event},                          // Event
    {LspKind::Operator, TokenType::Operator, ItemKind::Operator},                 // Operator
    {LspKind::TypeParameter, TokenType::TypeParameter, ItemKind::TypeParameter},  // TypeParameter
    {LspKind::Operator, TokenType::Macro, ItemKind::Reference},                   // Macro
    {LspKind::Operator, TokenType::Decorator, ItemKind::Reference},               // Decorator
}};

const Translation& translation_of(SymbolKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  if (index >= translations.size()) throw std::out_of_range("invalid array<T, N> subscript");
  return translations[index];
}

}  // namespace

LspKind symbol_kind_to_lsp_symbol_kind(SymbolKind kind) { return translation_of(kind).lsp; }

TokenType symbol_kind_to_semantic_token_type(SymbolKind kind) { return translation_of(kind).token; }

ItemKind symbol_kind_to_completion_item_kind(SymbolKind kind) { return translation_of(kind).item; }

}  // namespace norvex::ide

// The translations of the IDE symbol kinds, at the rows where they do not follow the names, and past the
// end of the table.

#include "basic_ide/features/symbol_kind.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace norvex::ide {
namespace {

namespace lsp = protocol::lsp;

TEST(SymbolKindTranslations, RowsThatShareOrRenameTheirTargets) {
  struct Case {
    SymbolKind kind;
    lsp::SymbolKind symbol;
    lsp::SemanticTokenTypes token;
    lsp::CompletionItemKind item;
  };
  const Case cases[] = {
      {SymbolKind::Module, lsp::SymbolKind::Module, lsp::SemanticTokenTypes::Namespace,
       lsp::CompletionItemKind::Module},
      {SymbolKind::Type, lsp::SymbolKind::Class, lsp::SemanticTokenTypes::Type,
       lsp::CompletionItemKind::Class},
      {SymbolKind::Package, lsp::SymbolKind::Package, lsp::SemanticTokenTypes::Namespace,
       lsp::CompletionItemKind::Module},
      {SymbolKind::Field, lsp::SymbolKind::Field, lsp::SemanticTokenTypes::Property,
       lsp::CompletionItemKind::Field},
      {SymbolKind::Constructor, lsp::SymbolKind::Constructor, lsp::SemanticTokenTypes::Method,
       lsp::CompletionItemKind::Constructor},
      {SymbolKind::Parameter, lsp::SymbolKind::Variable, lsp::SemanticTokenTypes::Parameter,
       lsp::CompletionItemKind::Variable},
      {SymbolKind::Constant, lsp::SymbolKind::Constant, lsp::SemanticTokenTypes::Variable,
       lsp::CompletionItemKind::Constant},
      {SymbolKind::Boolean, lsp::SymbolKind::Boolean, lsp::SemanticTokenTypes::Keyword,
       lsp::CompletionItemKind::Value},
      {SymbolKind::Null, lsp::SymbolKind::Null, lsp::SemanticTokenTypes::Keyword,
       lsp::CompletionItemKind::Constant},
      {SymbolKind::EnumMember, lsp::SymbolKind::EnumMember, lsp::SemanticTokenTypes::EnumMember,
       lsp::CompletionItemKind::EnumMember},
      {SymbolKind::TypeParameter, lsp::SymbolKind::TypeParameter, lsp::SemanticTokenTypes::TypeParameter,
       lsp::CompletionItemKind::TypeParameter},
      {SymbolKind::Macro, lsp::SymbolKind::Operator, lsp::SemanticTokenTypes::Macro,
       lsp::CompletionItemKind::Reference},
      {SymbolKind::Decorator, lsp::SymbolKind::Operator, lsp::SemanticTokenTypes::Decorator,
       lsp::CompletionItemKind::Reference},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(symbol_kind_to_lsp_symbol_kind(c.kind), c.symbol);
    EXPECT_EQ(symbol_kind_to_semantic_token_type(c.kind), c.token);
    EXPECT_EQ(symbol_kind_to_completion_item_kind(c.kind), c.item);
  }
}

TEST(SymbolKindTranslations, ValuesPastTheTableThrow) {
  for (const int value : {29, 30, 255}) {
    const auto kind = static_cast<SymbolKind>(value);
    EXPECT_THROW((void)symbol_kind_to_lsp_symbol_kind(kind), std::out_of_range);
    EXPECT_THROW((void)symbol_kind_to_semantic_token_type(kind), std::out_of_range);
    EXPECT_THROW((void)symbol_kind_to_completion_item_kind(kind), std::out_of_range);
  }
  EXPECT_NO_THROW((void)symbol_kind_to_lsp_symbol_kind(static_cast<SymbolKind>(28)));
}

}  // namespace
}  // namespace norvex::ide

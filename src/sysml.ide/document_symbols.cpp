// The outline callback of KerML and SysML elements.

#include "sysml.ide/document_symbols.hpp"

#include "basic_ide/features/symbol_kind.hpp"
#include "sysml.ide/symbol_kind.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex::sysml::ide {

void accept_document_symbol(const BasicAstNode& node, const ::norvex::ide::DocumentSymbolAccepter& accepter) {
  const auto& element = static_cast<const Element&>(node);
  std::optional<StringID> name = element.name();
  if (!name) name = element.short_name();
  if (!name) return;
  const Types id = element.type_id();
  const auto kind = ::norvex::ide::symbol_kind_to_lsp_symbol_kind(symbol_kind_of(id, &element));
  accepter.accept(std::move(*name), kind).detail(type_name(id));
}

}  // namespace norvex::sysml::ide

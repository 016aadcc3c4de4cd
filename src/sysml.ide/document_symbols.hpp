#pragma once
// The KerML/SysML side of the outline: the filter table over the metaclass id (generated from the
// `document_symbol_filter` column of the model's catalogue: memberships are looked through, imports,
// exposes, feature values and result expressions skipped) and the callback that names each offered
// element by its name or short name, with its symbol kind and its metaclass name as detail.

#include "basic_ide/features/document_symbols.hpp"
#include "sysml.ide/generated/document_symbol_filter.hpp"

namespace norvex::sysml::ide {

// An element without a name or short name adds no symbol; its children are still walked.
void accept_document_symbol(const BasicAstNode& element,
                            const ::norvex::ide::DocumentSymbolAccepter& accepter);

}  // namespace norvex::sysml::ide

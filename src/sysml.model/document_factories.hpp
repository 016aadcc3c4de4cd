#pragma once
// Factories of empty SysML model documents, each with its root namespace.

#include "sysml.model/document.hpp"

namespace norvex::sysml {

Ref<SysMLDocument> make_document_copy(const DocumentOptions& options);
// A project document with an empty URL, the language "plaintext", a fresh document identifier and no
// library.
Ref<SysMLDocument> make_default_document();

// Refills the document's exported names from the public members of its root namespace, each name
// mapped to the membership that carries it.
void collect_exports(GeneratedDocument& document);

}  // namespace norvex::sysml

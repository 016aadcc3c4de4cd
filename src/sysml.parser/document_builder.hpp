#pragma once
// Building model documents from text outside the build pipeline, exactly as its parser stage does:
// `create_document` makes a new KerML or SysML document from a string and builds its model at once;
// `build_model` rebuilds the model of an existing document from its text document. References stay
// unresolved (placeholders) until the semantic stages link them; problems in the text are diagnostics
// through the reporter of the build options.

#include <optional>
#include <string_view>

#include "basic_parser/document.hpp"
#include "basic_parser/source_file_builder.hpp"
#include "core/string_id.hpp"

namespace norvex::sysml {

// The language identifiers "kerml" and "sysml", interned once per process.
const StringID& kerml_language_id();
const StringID& sysml_language_id();

// A new document with an empty URL, untracked references and tier Project, holding the text: with a
// reader-writer lock when `multi_threaded`, with a no-op lock otherwise. Its model is built before the
// call returns, and its build state is `Parsed`.
basic_shared_document_t create_document(std::string_view text, bool is_kerml, bool multi_threaded,
                                        const BuildOptions& options);

// Drops the document's model, references and exports and builds it again from its text document, with
// the given language or the document's own. std::invalid_argument ("Unknown language '{}'", "Cannot
// build model without a source text document!", or a document that is no model document) before the
// document is touched. The caller keeps other threads away from the document during the call.
void build_model(Ref<BasicDocument> document, std::optional<bool> is_kerml, const BuildOptions& options);

}  // namespace norvex::sysml

#include "sysml.model/document_factories.hpp"

namespace norvex::sysml {

Ref<SysMLDocument> make_document_copy(const DocumentOptions& options) { return make_document(DocumentOptions(options)); }

Ref<SysMLDocument> make_default_document() {
  static const StringID plaintext{"plaintext"};
  DocumentOptions options;
  options.language = plaintext;
  options.reference_tracking = ReferenceTracking::Untracked;
  options.tier = DocumentTier::Project;
  options.document_id = make_document_id();
  options.owning_library = std::nullopt;
  return make_document(std::move(options));
}

}  // namespace norvex::sysml

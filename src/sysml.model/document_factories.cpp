#include "sysml.model/document_factories.hpp"

#include "sysml.model/types/namespace.hpp"
#include "sysml.model/types/relationship.hpp"

namespace norvex::sysml {

Ref<SysMLDocument> make_document_copy(const DocumentOptions& options) {
  return make_document(DocumentOptions(options));
}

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

void collect_exports(GeneratedDocument& document) {
  document.clear_exports();
  const Namespace* root = document.root();
  if (root == nullptr || root->member_names() == nullptr) return;
  for (const auto& [name, membership] : *root->member_names())
    if (membership->visibility() == VisibilityKind::Public)
      document.exported_names().emplace(name, membership);
}

}  // namespace norvex::sysml

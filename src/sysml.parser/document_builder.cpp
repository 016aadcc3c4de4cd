#include "sysml.parser/document_builder.hpp"

#include <fmt/format.h>

#include <memory_resource>
#include <stdexcept>

#include "sysml.model/document.hpp"
#include "sysml.parser/model_builder.hpp"

namespace norvex::sysml {

const StringID& kerml_language_id() {
  static const StringID id("kerml");
  return id;
}

const StringID& sysml_language_id() {
  static const StringID id("sysml");
  return id;
}

basic_shared_document_t create_document(std::string_view text, bool is_kerml, bool multi_threaded,
                                        const BuildOptions& options) {
  const StringID& language = is_kerml ? kerml_language_id() : sysml_language_id();
  TextDocumentData data{boost::urls::url(), language, std::pmr::string(text), 0, nullptr};
  shared_text_document_t source =
      multi_threaded ? make_text_document_mt(std::move(data)) : make_text_document_st(std::move(data));
  DocumentOptions document_options;
  document_options.language = language;
  document_options.reference_tracking = ReferenceTracking::Untracked;
  document_options.tier = DocumentTier::Project;
  document_options.document_id = make_document_id();
  Ref<SysMLDocument> document = multi_threaded ? make_document_mt(std::move(document_options))
                                               : make_document_st(std::move(document_options));
  document->set_text_document(std::move(source));
  build_model(Ref<BasicDocument>(document), is_kerml, options);
  return make_shared_document(*document);
}

void build_model(Ref<BasicDocument> document, std::optional<bool> is_kerml, const BuildOptions& options) {
  if (document == nullptr) throw std::invalid_argument("Cannot build model without a document!");
  if (!is_kerml) {
    const StringID& language = document->language();
    if (language != kerml_language_id() && language != sysml_language_id())
      throw std::invalid_argument(fmt::format("Unknown language '{}'", language.view()));
    is_kerml = language == kerml_language_id();
  }
  if (document->text_document() == nullptr)
    throw std::invalid_argument(std::string(missing_text_document_message));
  auto* model = dynamic_cast<SysMLDocument*>(document.get());
  if (model == nullptr) throw std::invalid_argument("Cannot build model into a document that holds no model");
  std::pmr::unsynchronized_pool_resource pool(std::pmr::get_default_resource());
  {
    ModelBuilder builder(*is_kerml, &pool);
    model->reset();
    {
      auto finalizer = builder.build(Ref<SysMLDocument>(*model), nullptr, options);
      builder.build_tree();
    }
  }
  document = nullptr;
}

}  // namespace norvex::sysml

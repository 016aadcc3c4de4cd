#include "sysml.model/element_ids.hpp"

#include <boost/uuid/name_generator_sha1.hpp>

#include "sysml.model/document.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/types/namespace.hpp"

namespace norvex::sysml {

static_assert(kerml_namespace_url.size() == 31 && sysml_namespace_url.size() == 31 &&
              model_namespace_url.size() == 31 && model_namespace_url.back() == '/');

UUID uuid_v5(const UUID& namespace_id, std::string_view name) {
  boost::uuids::name_generator_sha1 generate(namespace_id);
  return generate(name.data(), name.size());
}

UUID url_uuid(std::string_view url) { return uuid_v5(boost::uuids::ns::url(), url); }

std::string_view namespace_url(const BasicDocument& document) {
  static const StringID kerml{"kerml"};
  if (document.document_tier() != DocumentTier::StandardLibrary) return model_namespace_url;
  return document.language() == kerml ? kerml_namespace_url : sysml_namespace_url;
}

const Element* top_level_namespace(const BasicDocument& document) {
  const auto* root = static_cast<const GeneratedDocument&>(document).root();
  if (root == nullptr) return nullptr;
  const auto& children = root->children();
  const auto kinds = children.relationship_types();
  const auto element_kinds = children.related_element_types();
  for (std::size_t i = 0; i < kinds.size(); ++i)
    if (is_subtype_of(kinds[i], Types::OwningMembership) && is_subtype_of(element_kinds[i], Types::Namespace))
      return children.related_elements()[i];
  return nullptr;
}

BaseUUID base_uuid(const Element& element, std::string_view url) {
  const BasicDocument& document = element.document_ref();
  const Element* top = top_level_namespace(document);
  if (top == &element) {
    auto name = element.name();
    if (!name) name = element.short_name();
    if (name) {
      std::string text(url);
      text.append(name->view());
      return {url_uuid(text), true};
    }
  } else if (top != nullptr) {
    return {top->element_id(), false};
  }
  return {url_uuid(document.url().buffer()), false};
}

BaseUUID base_uuid(const Element& element) {
  return base_uuid(element, namespace_url(element.document_ref()));
}

UUID derive_element_id(const Element& element) {
  BaseUUID base = base_uuid(element);
  if (base.is_own) return base.uuid;
  return uuid_v5(base.uuid, to_string(element_path_of(element)));
}

std::expected<UUID, std::string> standard_library_element_id(const Element& element) {
  if (element.document_ref().document_tier() != DocumentTier::StandardLibrary)
    return std::unexpected(std::string("Element is not a standard library element!"));
  return derive_element_id(element);
}

UUID document_uuid(const BasicDocument& document) { return url_uuid(document.url().buffer()); }

UUID Element::element_id() const {
  return element_id([](const Element& element) { return derive_element_id(element); });
}

}  // namespace norvex::sysml

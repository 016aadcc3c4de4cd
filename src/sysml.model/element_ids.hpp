#pragma once
// Element identifiers derived from the model: a document's namespace URL and base UUID, and the
// name-based (version 5, SHA-1) UUID of an element's path in the namespace of that base, so that the
// same model text gives the same identifiers on every run and machine.

#include <expected>
#include <string>
#include <string_view>

#include "core/uuid.hpp"

namespace norvex {
class BasicDocument;
}

namespace norvex::sysml {

class Element;
class Namespace;

// Namespace URLs of the standard libraries and of every other document; each is 31 characters.
inline constexpr std::string_view kerml_namespace_url = "https://www.omg.org/spec/KerML/";
inline constexpr std::string_view sysml_namespace_url = "https://www.omg.org/spec/SysML/";
inline constexpr std::string_view model_namespace_url = "https://models.norvex.dev/uuid/";

// The version 5 UUID of `name` in `namespace_id`.
UUID uuid_v5(const UUID& namespace_id, std::string_view name);
// The version 5 UUID of a URL text in the URL namespace.
UUID url_uuid(std::string_view url);

std::string_view namespace_url(const BasicDocument& document);

struct BaseUUID {
  UUID uuid;
  // The UUID is the element's own identifier.
  bool is_own = false;
};

// The first member of the document's root namespace that is a namespace owned through an owning
// membership: normally the document's one package.
const Element* top_level_namespace(const BasicDocument& document);

BaseUUID base_uuid(const Element& element, std::string_view namespace_url);
BaseUUID base_uuid(const Element& element);
UUID derive_element_id(const Element& element);
std::expected<UUID, std::string> standard_library_element_id(const Element& element);
UUID document_uuid(const BasicDocument& document);

}  // namespace norvex::sysml

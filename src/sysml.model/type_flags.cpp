#include "sysml.model/type_flags.hpp"

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/flag_layout.hpp"

namespace norvex::sysml {
bool is_abstract_explicitly(const Element& type) noexcept { return type.flag(flags::abstract); }

bool is_abstract(const Element& type) noexcept {
  return is_abstract_explicitly(type) || type.flag(flags::variation);
}

void set_is_abstract(Element& type, bool value) noexcept { type.set_flag(flags::abstract, value); }

bool is_sufficient_explicitly(const Element& type) noexcept { return type.flag(flags::sufficient); }

bool is_sufficient(const Element& type) noexcept {
  return type.is(Types::ConnectionDefinition) || is_sufficient_explicitly(type);
}

void set_is_sufficient(Element& type, bool value) noexcept { type.set_flag(flags::sufficient, value); }

Namespace* imported_namespace(const Element& namespace_import) noexcept {
  Element* target = static_cast<const Relationship&>(namespace_import).target_element();
  return target != nullptr ? target->try_cast<Namespace>() : nullptr;
}

}  // namespace norvex::sysml

#include "sysml.model/type_flags.hpp"

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/flag_layout.hpp"

namespace norvex::sysml {
namespace {

constexpr std::uint8_t abstract_bit = 1u << 0;    // byte 1
constexpr std::uint8_t sufficient_bit = 1u << 1;  // byte 1

}  // namespace

bool is_abstract_explicitly(const Element& type) noexcept { return (type.flag_byte(1) & abstract_bit) != 0; }

bool is_abstract(const Element& type) noexcept {
  return is_abstract_explicitly(type) || (type.flag_byte(2) & flags::variation) != 0;
}

void set_is_abstract(Element& type, bool value) noexcept {
  type.set_flag_bits(1, abstract_bit, value ? abstract_bit : 0);
}

bool is_sufficient_explicitly(const Element& type) noexcept {
  return (type.flag_byte(1) & sufficient_bit) != 0;
}

bool is_sufficient(const Element& type) noexcept {
  return type.is(Types::ConnectionDefinition) || is_sufficient_explicitly(type);
}

void set_is_sufficient(Element& type, bool value) noexcept {
  type.set_flag_bits(1, sufficient_bit, value ? sufficient_bit : 0);
}

Namespace* imported_namespace(const Element& namespace_import) noexcept {
  Element* target = static_cast<const Relationship&>(namespace_import).target_element();
  return target != nullptr ? target->try_cast<Namespace>() : nullptr;
}

}  // namespace norvex::sysml

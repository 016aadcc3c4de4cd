#include "sysml.serde/attribute_map.hpp"

#include <algorithm>

#include "sysml.serde/generated/reader_tables.hpp"

namespace norvex::sysml::serde {

AttributeMap::AttributeMap(std::span<const KeyTableEntry> entries) {
  for (const auto& entry : entries) map_.try_emplace(entry.key, entry.code);
}

// Function-local statics: built once, by the first caller, whichever thread that is.
const AttributeMap& standard_attribute_map() {
  static const AttributeMap map{detail::standard_key_table};
  return map;
}

const AttributeMap& internal_attribute_map() {
  static const AttributeMap map{detail::internal_key_table};
  return map;
}

std::span<const KeyTableEntry> standard_key_table() noexcept { return detail::standard_key_table; }
std::span<const KeyTableEntry> internal_key_table() noexcept { return detail::internal_key_table; }

std::optional<Types> metaclass_by_name(std::string_view name) noexcept {
  const auto& table = detail::metaclasses_by_name;
  auto it = std::lower_bound(
      table.begin(), table.end(), name,
      [](const detail::MetaclassByName& entry, std::string_view n) { return entry.name < n; });
  if (it == table.end() || it->name != name) return std::nullopt;
  return it->type;
}

}  // namespace norvex::sysml::serde

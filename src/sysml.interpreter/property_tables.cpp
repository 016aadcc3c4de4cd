#include "sysml.interpreter/property_tables.hpp"

#include <array>

#include "core/contract.hpp"
#include "sysml.interpreter/generated/reflection_tables.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/metaclass.hpp"

namespace norvex::sysml::vm {
namespace {

// The tables' storage: an inline block sized from the generated tables (what the map's growth takes
// for each table) with a quarter more, so that another container layout still fits; the upstream is
// the default resource of the moment of first use and is only reached if the block falls short.
struct StaticResource {
  static constexpr std::size_t block_bytes =
      (detail::reflection_table_bytes + detail::reflection_table_bytes / 4 + 255) / 256 * 256;
  alignas(std::max_align_t) std::array<std::byte, block_bytes> buffer;
  std::pmr::monotonic_buffer_resource resource{buffer.data(), buffer.size(),
                                               std::pmr::get_default_resource()};
};

using TableArray = std::array<const PropertyTable*, metaclass_count>;

// Built once, on the first lookup from any thread: every table, every name and the resource. The
// builders are reached only from here, so the unsynchronised resource is used under this one guard.
const TableArray& table_array() {
  static const TableArray tables = [] {
    TableArray result{};
    detail::fill_property_tables(result);
    return result;
  }();
  return tables;
}

}  // namespace

std::pmr::memory_resource* unsafe_refl_resource() {
  static StaticResource resource;
  return &resource.resource;
}

PropertyTable PropertyTable::from_list(std::initializer_list<std::pair<StringID, PropertyAccessor>> pairs,
                                       std::pmr::memory_resource* resource) {
  PropertyTable table(0, StringIDHasher{}, std::equal_to<StringID>{}, Base::allocator_type{resource});
  for (const auto& [name, accessor] : pairs) table.emplace(name, accessor);
  return table;
}

const PropertyTable* property_table_for(Types metaclass) {
  NORVEX_PRECONDITION(static_cast<std::size_t>(metaclass) < metaclass_count);
  return table_array()[static_cast<std::size_t>(metaclass)];
}

std::pair<const PropertyTable* const*, std::size_t> property_tables() {
  const auto& tables = table_array();
  return {tables.data(), tables.size()};
}

std::optional<PropertyKey> lookup_reflection_property(NodeRef<const Feature> feature) {
  const auto* document = feature->document();
  if (document == nullptr || document->document_tier() != DocumentTier::StandardLibrary) return std::nullopt;
  auto owner = feature->owner();
  const Element* parent = owner ? &*owner : nullptr;
  auto name = feature->name();
  if (parent == nullptr || !name) return std::nullopt;
  auto parent_name = parent->name();
  if (!parent_name) return std::nullopt;
  for (std::size_t id = 0; id < metaclass_count; ++id) {
    auto type = static_cast<Types>(id);
    if (type_name(type) == parent_name->view()) return PropertyKey{type, *name};
  }
  return std::nullopt;
}

std::optional<PropertyAccessor> find_property_accessor(const PropertyKey& key) {
  const PropertyTable& table = *property_table_for(key.metaclass);
  auto found = table.find(key.name);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

std::optional<PropertyAccessor> find_property_accessor(NodeRef<const Feature> feature) {
  auto key = lookup_reflection_property(feature);
  return key ? find_property_accessor(*key) : std::nullopt;
}

}  // namespace norvex::sysml::vm

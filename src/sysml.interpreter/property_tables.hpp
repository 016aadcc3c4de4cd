#pragma once
// The lookup structure of reflective property reads: one `PropertyTable` per metaclass from an
// interned property name to its accessor, the array of all tables built once on first use, and the
// recognition of a library feature as the property of a metaclass. The reflection builders fill the
// tables; until a metaclass has a builder its table is empty.

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory_resource>
#include <optional>
#include <utility>

#include "core/string_id.hpp"
#include "sysml.interpreter/error.hpp"
#include "sysml.interpreter/value.hpp"
#include "sysml.model/generated/types.hpp"

namespace norvex::sysml {
class Feature;
}

namespace norvex::sysml::vm {

// What accessors reach the library through: the caller's cache (null for none).
struct ReflectionContext {
  const stdlib::Cached* const& stdlib;
};

using AccessResult = std::expected<Value, Error>;
// Reads one property of the element; stateless.
using PropertyAccessor = AccessResult (*)(ElementRef element, const ReflectionContext& context);

// The interned name's entry, already mixed: the map uses it as it is.
struct StringIDHasher {
  using is_avalanching = std::true_type;
  std::size_t operator()(const StringID& id) const noexcept { return id.hash(); }
};

// The memory of every property table: one monotonic resource with a large inline first buffer, built
// on first use. Only the one-time construction of the tables allocates from it.
std::pmr::memory_resource* unsafe_refl_resource();

class PropertyTable : public boost::unordered_flat_map<
                          StringID, PropertyAccessor, StringIDHasher, std::equal_to<StringID>,
                          std::pmr::polymorphic_allocator<std::pair<const StringID, PropertyAccessor>>> {
 public:
  using Base =
      boost::unordered_flat_map<StringID, PropertyAccessor, StringIDHasher, std::equal_to<StringID>,
                                std::pmr::polymorphic_allocator<std::pair<const StringID, PropertyAccessor>>>;
  using Base::Base;
  // The pairs in order; a name given twice keeps its first accessor.
  static PropertyTable from_list(std::initializer_list<std::pair<StringID, PropertyAccessor>> pairs,
                                 std::pmr::memory_resource* resource);
};

// A recognised property reference: the metaclass and the property's name.
struct PropertyKey {
  Types metaclass;
  StringID name;
};

// The table of a metaclass (below the metaclass count); builds every table on first use.
const PropertyTable* property_table_for(Types metaclass);
// The array of all tables and its length.
std::pair<const PropertyTable* const*, std::size_t> property_tables();
// A library feature owned directly by an element named exactly like a metaclass.
std::optional<PropertyKey> lookup_reflection_property(NodeRef<const Feature> feature);
std::optional<PropertyAccessor> find_property_accessor(const PropertyKey& key);
std::optional<PropertyAccessor> find_property_accessor(NodeRef<const Feature> feature);

}  // namespace norvex::sysml::vm

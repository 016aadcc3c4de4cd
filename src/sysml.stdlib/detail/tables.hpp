#pragma once
// The generated static tables behind the implicit specializations and the standard-library cache.

#include <array>
#include <cstdint>
#include <string_view>

#include "sysml.stdlib/generated/cached_entries.hpp"
#include "sysml.stdlib/generated/implicit_specialization_kinds.hpp"
#include "sysml.stdlib/name_segments.hpp"

namespace norvex::sysml::stdlib::detail {

inline constexpr std::uint8_t no_supertype = 255;

extern const std::array<std::string_view, implicit_specialization_kind_count> kind_names;
extern const std::array<NameSegments, implicit_supertype_count> implicit_supertype_names;
extern const NameSegments that_feature_name;
// Per metaclass and kind, the implicit supertype or `no_supertype`.
extern const std::array<std::array<std::uint8_t, implicit_specialization_kind_count>, metaclass_count>
    specialization_table;
// Row `general`, character `specific`: '1' when the library type `specific` specializes `general`.
extern const char generalizations[implicit_supertype_count][implicit_supertype_count + 1];

extern const std::array<NameSegments, named_entry_count> named_entry_names;
extern const std::array<AcceptedKinds, named_entry_count> named_entry_accepts;
extern const std::array<NameSegments, metaclass_count> metaclass_paths;
extern const AcceptedKinds metaclass_accepts;
extern const AcceptedKinds implicit_supertype_accepts;
extern const AcceptedKinds operator_function_accepts;
extern const std::array<NameSegments, operator_function_count> operator_function_names;

// One library enumeration: its type, the metaclasses its literals may have, and where its literals
// start among the enumeration literal slots.
struct EnumerationEntry {
  NameSegments name;
  AcceptedKinds literal_accepts;
  std::uint8_t first_literal;
  std::uint8_t literal_count;
};
extern const std::array<EnumerationEntry, enumeration_count> enumerations;
extern const std::array<std::string_view, enumeration_literal_count> enumeration_literal_names;

}  // namespace norvex::sysml::stdlib::detail

#pragma once
// The implicit specializations of the standard library as static tables, independent of any loaded
// library: `ImplicitSpecializationKind` (why a type gets an implicit supertype), `ImplicitSupertype`
// (the 183 library types that can be one, each named by its qualified name), the table from
// (metaclass, kind) to supertype and the generalization order among the supertypes. Everything is
// constant data generated from implicit_specializations.json; nothing allocates.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "sysml.model/metaclass.hpp"
#include "sysml.stdlib/generated/implicit_specialization_kinds.hpp"
#include "sysml.stdlib/name_segments.hpp"

namespace norvex::sysml::stdlib {

// One of the 183 library types that can be an implicit supertype, 0 to 182; values above 182 name
// none. `implicit_supertype_qualified_name` gives its name.
enum class ImplicitSupertype : std::uint8_t {};

// The kind's name ("base", "subaction", ...); "unknown" for a value of 74 or more.
std::string_view kind_name(ImplicitSpecializationKind kind) noexcept;

// The supertype that the table gives a type of metaclass `type` for `kind`, or none. A metaclass id
// of 175 or more, or a kind of 74 or more, is a contract failure: callers pass an element's own
// metaclass and the kinds chosen by the semantic steps.
std::optional<ImplicitSupertype> implicit_supertype_for(Types type, ImplicitSpecializationKind kind);

// The qualified name of the value; empty for values above 182.
NameSegments implicit_supertype_qualified_name(ImplicitSupertype supertype) noexcept;

// The qualified name of `implicit_supertype_for(type, kind)`; none when that gives none.
std::optional<NameSegments> implicit_supertype_qualified_name_for(Types type,
                                                                  ImplicitSpecializationKind kind);

// Whether the library type `specific` specializes `general`, directly or indirectly; false for
// values above 182 and for a value against itself.
bool implicit_supertype_specializes(ImplicitSupertype specific, ImplicitSupertype general) noexcept;

// The qualified names of all 183 supertypes, by value.
std::span<const NameSegments> implicit_supertype_qualified_names() noexcept;

// `Base::things::that`, which the validation rules match by name.
NameSegments that_qualified_name() noexcept;

}  // namespace norvex::sysml::stdlib

template <>
struct fmt::formatter<norvex::sysml::stdlib::ImplicitSpecializationKind> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(norvex::sysml::stdlib::ImplicitSpecializationKind kind, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(norvex::sysml::stdlib::kind_name(kind), ctx);
  }
};

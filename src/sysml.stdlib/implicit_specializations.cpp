#include "sysml.stdlib/implicit_specializations.hpp"

#include <utility>

#include "core/contract.hpp"
#include "sysml.stdlib/detail/tables.hpp"

namespace norvex::sysml::stdlib {

using std::to_underlying;

std::string_view kind_name(ImplicitSpecializationKind kind) noexcept {
  auto index = to_underlying(kind);
  return index < detail::kind_names.size() ? detail::kind_names[index] : std::string_view{"unknown"};
}

std::optional<ImplicitSupertype> implicit_supertype_for(Types type, ImplicitSpecializationKind kind) {
  const auto& table = detail::specialization_table;
  NORVEX_PRECONDITION(to_underlying(type) < table.size());
  const auto& supertypes = table[to_underlying(type)];
  NORVEX_PRECONDITION(to_underlying(kind) < supertypes.size());
  auto cell = supertypes[to_underlying(kind)];
  if (cell == detail::no_supertype) return std::nullopt;
  return ImplicitSupertype{cell};
}

NameSegments implicit_supertype_qualified_name(ImplicitSupertype supertype) noexcept {
  auto index = to_underlying(supertype);
  return index < detail::implicit_supertype_names.size() ? detail::implicit_supertype_names[index]
                                                         : NameSegments{};
}

std::optional<NameSegments> implicit_supertype_qualified_name_for(Types type,
                                                                  ImplicitSpecializationKind kind) {
  auto supertype = implicit_supertype_for(type, kind);
  if (!supertype) return std::nullopt;
  return implicit_supertype_qualified_name(*supertype);
}

bool implicit_supertype_specializes(ImplicitSupertype specific, ImplicitSupertype general) noexcept {
  auto s = to_underlying(specific);
  auto g = to_underlying(general);
  if (s >= implicit_supertype_count || g >= implicit_supertype_count) return false;
  return detail::generalizations[g][s] == '1';
}

std::span<const NameSegments> implicit_supertype_qualified_names() noexcept {
  return detail::implicit_supertype_names;
}

NameSegments that_qualified_name() noexcept { return detail::that_feature_name; }

}  // namespace norvex::sysml::stdlib

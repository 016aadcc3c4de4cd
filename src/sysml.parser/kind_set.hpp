#pragma once
// KindSet: a constant set of metaclasses that the model builder checks node kinds against, together with
// the names that a type diagnostic prints as what was expected. The mask is a subtype closure (the set
// for Feature holds Feature and every metaclass below it), written as the 175-character '0'/'1' strings
// of the model's masks; the expected list keeps the order of the builder's tables. Every set is
// generated from the builder's tables, so membership is one character compare.

#include <fmt/format.h>

#include <span>

#include "sysml.model/metaclass.hpp"

namespace norvex::sysml {

struct KindSet {
  const char* mask;
  std::span<const Types> expected;

  // False for identifiers above 174.
  constexpr bool contains(Types kind) const noexcept { return mask_admits(mask, kind); }
};

}  // namespace norvex::sysml

// A set prints its expected list: "[MembershipImport, NamespaceImport, Membership]".
template <>
struct fmt::formatter<norvex::sysml::KindSet> : fmt::formatter<norvex::sysml::TypesList> {
  template <class Context>
  auto format(const norvex::sysml::KindSet& set, Context& ctx) const {
    return fmt::formatter<norvex::sysml::TypesList>::format(norvex::sysml::TypesList{set.expected}, ctx);
  }
};

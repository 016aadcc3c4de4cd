#pragma once
// The member-name table of a namespace: from a name to the membership that introduces it, so that
// name resolution finds a member in constant time. Names hash and compare by the identity of their
// interned entry; the memory comes from the resource given at construction.

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstdint>
#include <functional>
#include <memory_resource>
#include <type_traits>
#include <utility>

#include "core/hash.hpp"
#include "core/string_id.hpp"

namespace norvex::sysml {
class Relationship;
}

namespace norvex::detail {

struct StringIdentityHash {
  using is_avalanching = std::true_type;
  std::size_t operator()(const StringID& name) const noexcept {
    return static_cast<std::size_t>(mix_hash64(reinterpret_cast<std::uintptr_t>(name.entry())));
  }
};

using MemberNameTable = boost::unordered_flat_map<
    StringID, sysml::Relationship*, StringIdentityHash, std::equal_to<>,
    std::pmr::polymorphic_allocator<std::pair<const StringID, sysml::Relationship*>>>;

// The membership stored for the name, or null.
inline sysml::Relationship* find_by_name(const MemberNameTable& table, const StringID& name) noexcept {
  auto it = table.find(name);
  return it == table.end() ? nullptr : it->second;
}

}  // namespace norvex::detail

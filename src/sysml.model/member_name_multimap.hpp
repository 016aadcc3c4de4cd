#pragma once
// A sorted multimap from interned names to elements. Names compare by the identity of their interned
// entry, not alphabetically; entries with equal names keep their insertion order.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/string_id.hpp"

namespace norvex::sysml {

class Element;

class MemberNameMultimap {
 public:
  struct Entry {
    StringID name;
    Element* element;
  };

  // Inserts after every entry with the same name.
  void insert(const StringID& name, Element* element);
  // Removes the first entry pairing the name with the element.
  bool erase(const StringID& name, const Element* element);
  // Removes every entry with the name; returns how many.
  std::size_t erase_all(const StringID& name);

  Element* find(const StringID& name) const noexcept;
  std::optional<std::size_t> index_of(const StringID& name) const noexcept;
  std::optional<std::size_t> index_of(const StringID& name, const Element* element) const noexcept;
  std::span<const Entry> equal_range(const StringID& name) const noexcept;
  bool contains(const StringID& name) const noexcept { return index_of(name).has_value(); }
  bool contains(const StringID& name, const Element* element) const noexcept {
    return index_of(name, element).has_value();
  }
  void clear() noexcept { entries_.clear(); }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  std::span<const Entry> entries() const noexcept { return entries_; }

 private:
  std::vector<Entry>::const_iterator lower(const StringID& name) const noexcept;
  std::vector<Entry>::const_iterator upper(const StringID& name) const noexcept;

  std::vector<Entry> entries_;
};

}  // namespace norvex::sysml

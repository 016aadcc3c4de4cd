#include "sysml.model/member_name_multimap.hpp"

#include <algorithm>

namespace norvex::sysml {
namespace {

struct ByName {
  bool operator()(const MemberNameMultimap::Entry& e, const StringID& name) const noexcept {
    return e.name.compare(name) < 0;
  }
  bool operator()(const StringID& name, const MemberNameMultimap::Entry& e) const noexcept {
    return name.compare(e.name) < 0;
  }
};

}  // namespace

std::vector<MemberNameMultimap::Entry>::const_iterator MemberNameMultimap::lower(
    const StringID& name) const noexcept {
  return std::lower_bound(entries_.begin(), entries_.end(), name, ByName{});
}

std::vector<MemberNameMultimap::Entry>::const_iterator MemberNameMultimap::upper(
    const StringID& name) const noexcept {
  return std::upper_bound(entries_.begin(), entries_.end(), name, ByName{});
}

void MemberNameMultimap::insert(const StringID& name, Element* element) {
  entries_.insert(upper(name), Entry{name, element});
}

bool MemberNameMultimap::erase(const StringID& name, const Element* element) {
  auto index = index_of(name, element);
  if (!index) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*index));
  return true;
}

std::size_t MemberNameMultimap::erase_all(const StringID& name) {
  auto first = lower(name);
  auto last = upper(name);
  const auto count = static_cast<std::size_t>(last - first);
  entries_.erase(first, last);
  return count;
}

Element* MemberNameMultimap::find(const StringID& name) const noexcept {
  auto it = lower(name);
  return it != entries_.end() && it->name == name ? it->element : nullptr;
}

std::optional<std::size_t> MemberNameMultimap::index_of(const StringID& name) const noexcept {
  auto it = lower(name);
  if (it == entries_.end() || !(it->name == name)) return std::nullopt;
  return static_cast<std::size_t>(it - entries_.begin());
}

std::optional<std::size_t> MemberNameMultimap::index_of(const StringID& name,
                                                        const Element* element) const noexcept {
  for (auto it = lower(name); it != entries_.end() && it->name == name; ++it)
    if (it->element == element) return static_cast<std::size_t>(it - entries_.begin());
  return std::nullopt;
}

std::span<const MemberNameMultimap::Entry> MemberNameMultimap::equal_range(
    const StringID& name) const noexcept {
  auto first = lower(name);
  auto last = upper(name);
  return {entries_.data() + (first - entries_.begin()), static_cast<std::size_t>(last - first)};
}

}  // namespace norvex::sysml

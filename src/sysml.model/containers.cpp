#include "sysml.model/containers.hpp"

#include <algorithm>
#include <bit>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/contract.hpp"
#include "sysml.model/generated/class/relationship.hpp"

namespace norvex::sysml {

Relationship& GenericRelatedElements::relationship(size_type i) const noexcept {
  return static_cast<Relationship&>(*relationships()[i]);
}

GenericRelatedElements::size_type GenericRelatedElements::push_back_unchecked(
    Relationship& relationship, Element& element, std::optional<allocator_type> allocator) {
  Base::push_back(relationship.type_id(), element.type_id(), &relationship, &element, allocator);
  return size() - 1;
}

GenericRelatedElements::size_type GenericRelatedElements::push_back(Relationship& relationship,
                                                                    Element& element,
                                                                    std::optional<allocator_type> allocator) {
  assert_relationship_target_type(relationship.type_id(), element.type_id());
  return push_back_unchecked(relationship, element, allocator);
}

GenericRelatedElements::size_type GenericRelatedElements::insert_unchecked(
    size_type position, Relationship& relationship, Element& element,
    std::optional<allocator_type> allocator) {
  // The first block must come from the owner's resource; later growth follows the block's own.
  if (allocator && size() == capacity()) Base::reserve(std::bit_ceil(size() + 1), allocator);
  Base::insert_at(position, relationship.type_id(), element.type_id(), &relationship, &element);
  return position;
}

GenericRelatedElements::size_type GenericRelatedElements::insert(size_type position,
                                                                 Relationship& relationship, Element& element,
                                                                 std::optional<allocator_type> allocator) {
  assert_relationship_target_type(relationship.type_id(), element.type_id());
  return insert_unchecked(position, relationship, element, allocator);
}

OptionalNodeRef<Element> GenericRelatedElements::replace_at_unchecked(size_type index,
                                                                      Relationship& relationship,
                                                                      Element& element) {
  NORVEX_PRECONDITION(index < size(), "Index {} is out of bounds for size {}", index, size());
  Element* previous = related_elements()[index];
  (*this)[index] =
      std::tuple{relationship.type_id(), element.type_id(), static_cast<Element*>(&relationship), &element};
  return previous;
}

OptionalNodeRef<Element> GenericRelatedElements::replace_at(size_type index, Relationship& relationship,
                                                            Element& element) {
  assert_relationship_target_type(relationship.type_id(), element.type_id());
  return replace_at_unchecked(index, relationship, element);
}

std::optional<GenericRelatedElements::size_type> GenericRelatedElements::find_relationship(
    const Relationship& relationship) const noexcept {
  auto rows = relationships();
  // Rows are mostly looked up in their order: the links of a feature chain, resolved one after the
  // other, each read and replaced in the chained feature's list. The search starts at the row found last
  // in the same list on this thread and wraps around, so that such a walk costs one step per row instead
  // of a scan from the front each time. A relationship has one row in a list, so where the search
  // starts does not change what it finds.
  thread_local const GenericRelatedElements* last_list = nullptr;
  thread_local size_type last_row = 0;
  const size_type count = rows.size();
  const size_type start = last_list == this && last_row < count ? last_row : 0;
  for (size_type k = 0; k < count; ++k) {
    const size_type i = start + k < count ? start + k : start + k - count;
    if (rows[i] == &relationship) {
      last_list = this;
      last_row = i;
      return i;
    }
  }
  return std::nullopt;
}

OptionalNodeRef<Element> GenericRelatedElements::replace_related_element_unchecked(
    const Relationship& relationship, Element& element, std::optional<size_type>& hint,
    const Element* expected) {
  if (!hint || *hint >= size() || relationships()[*hint] != &relationship) {
    hint = find_relationship(relationship);
    if (!hint) return {};
  }
  Element* previous = related_elements()[*hint];
  if (expected != nullptr && expected != previous) return {};
  column<1>()[*hint] = element.type_id();
  column<3>()[*hint] = &element;
  return previous;
}

OptionalNodeRef<Element> GenericRelatedElements::replace_related_element(const Relationship& relationship,
                                                                         Element& element,
                                                                         std::optional<size_type>& hint,
                                                                         const Element* expected) {
  assert_relationship_target_type(relationship.type_id(), element.type_id());
  return replace_related_element_unchecked(relationship, element, hint, expected);
}

OptionalNodeRef<Element> GenericRelatedElements::remove_at(size_type index) {
  if (index >= size()) return {};
  return std::get<3>(extract_at(index));
}

OptionalNodeRef<Element> GenericRelatedElements::remove_relationship(const Relationship& relationship) {
  if (auto index = find_relationship(relationship)) return remove_at(*index);
  return {};
}

OptionalNodeRef<Element> GenericRelatedElements::remove_element(const Element& element) {
  auto rows = related_elements();
  for (size_type i = 0; i < rows.size(); ++i)
    if (rows[i] == &element) return remove_at(i);
  return {};
}

template <class T>
typename NodeRefVector<T>::size_type NodeRefVector<T>::push_back(T& element,
                                                                 std::optional<allocator_type> allocator) {
  this->Base::push_back(element.type_id(), &element, allocator);
  return this->size() - 1;
}

template <class T>
OptionalNodeRef<T> NodeRefVector<T>::remove_element(const T& element) {
  auto rows = elements();
  for (size_type i = 0; i < rows.size(); ++i)
    if (rows[i] == &element) return std::get<1>(this->extract_at(i));
  return {};
}

template class NodeRefVector<Element>;

namespace detail {

// Masks are built once per list of kinds and live for the process.
const char* intern_union_mask(std::span<const Types> types) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::string> masks;
  std::string key(reinterpret_cast<const char*>(types.data()), types.size());
  std::lock_guard lock{mutex};
  auto [it, inserted] = masks.try_emplace(key);
  if (inserted) {
    it->second.assign(metaclass_count, '0');
    for (Types t : types) {
      const char* mask = subtype_mask_of(t);
      for (std::size_t i = 0; i < metaclass_count; ++i)
        if (mask[i] == '1') it->second[i] = '1';
    }
  }
  return it->second.c_str();
}

void check_relationship_kind(const RelatedElementsConfig& config, Types relationship) {
  NORVEX_PRECONDITION(mask_admits(config.relationship_mask, relationship), "Invalid relationship type {}",
                      relationship);
}

GenericRelatedElements::size_type runtime_push_back(
    GenericRelatedElements& container, const RelatedElementsConfig& config, Relationship& relationship,
    Element& element, std::optional<GenericRelatedElements::allocator_type> allocator) {
  check_relationship_kind(config, relationship.type_id());
  return container.push_back(relationship, element, allocator);
}

OptionalNodeRef<Element> runtime_replace_at(GenericRelatedElements& container,
                                            const RelatedElementsConfig& config,
                                            GenericRelatedElements::size_type index,
                                            Relationship& relationship, Element& element) {
  check_relationship_kind(config, relationship.type_id());
  return container.replace_at(index, relationship, element);
}

}  // namespace detail

}  // namespace norvex::sysml

#pragma once
// The list shapes in which elements keep their children.
//
// Shape: GenericRelatedElements holds (relationship kind, related-element kind, relationship, related
// element) rows, so metaclass filters read one byte per row without touching the elements;
// NodeRefVector holds (kind, element) rows. Both are SOA blocks, null until the first row, allocated
// from the owning document's memory resource by whoever inserts. Invariant: the kind columns always
// equal the `type_id()` of the element columns. RelatedElements<NodeRef<R...>, NodeRef<E...>> is a
// GenericRelatedElements with a static Config of the relationship and element kinds it admits; the
// adapters (related_elements_adapter.hpp) check against that Config before they change a container.

#include <array>
#include <optional>
#include <span>

#include "basic_parser/node_ref.hpp"
#include "core/soa.hpp"
#include "sysml.model/metaclass.hpp"

namespace norvex::sysml {

class Element;
class Relationship;

// The relationship column holds the relationships as elements, so that both element columns can be
// handed to visitors as they are.
class GenericRelatedElements : public SOA<Types, Types, Element*, Element*> {
 public:
  using Base = SOA<Types, Types, Element*, Element*>;
  using Base::Base;
  using Base::column;

  std::span<const Types> relationship_types() const noexcept { return column<0>(); }
  std::span<const Types> related_element_types() const noexcept { return column<1>(); }
  std::span<Element* const> relationships() const noexcept { return column<2>(); }
  Relationship& relationship(size_type i) const noexcept;
  std::span<Element* const> related_elements() const noexcept { return column<3>(); }

  size_type push_back_unchecked(Relationship& relationship, Element& element,
                                std::optional<allocator_type> allocator = std::nullopt);
  // Checks that the element is a valid target of the relationship's kind first.
  size_type push_back(Relationship& relationship, Element& element,
                      std::optional<allocator_type> allocator = std::nullopt);
  size_type insert_unchecked(size_type position, Relationship& relationship, Element& element,
                             std::optional<allocator_type> allocator = std::nullopt);
  size_type insert(size_type position, Relationship& relationship, Element& element,
                   std::optional<allocator_type> allocator = std::nullopt);
  OptionalNodeRef<Element> replace_at_unchecked(size_type index, Relationship& relationship,
                                                Element& element);
  OptionalNodeRef<Element> replace_at(size_type index, Relationship& relationship, Element& element);
  // Swaps the related element of the relationship's row; `hint` caches the row between calls. Refuses
  // (returns none) when `expected` is given and is not the current related element.
  OptionalNodeRef<Element> replace_related_element_unchecked(const Relationship& relationship,
                                                             Element& element, std::optional<size_type>& hint,
                                                             const Element* expected = nullptr);
  OptionalNodeRef<Element> replace_related_element(const Relationship& relationship, Element& element,
                                                   std::optional<size_type>& hint,
                                                   const Element* expected = nullptr);
  OptionalNodeRef<Element> remove_at(size_type index);
  OptionalNodeRef<Element> remove_relationship(const Relationship& relationship);
  OptionalNodeRef<Element> remove_element(const Element& element);
  std::optional<size_type> find_relationship(const Relationship& relationship) const noexcept;
};

template <class T>
class NodeRefVector : public SOA<Types, T*> {
 public:
  using Base = SOA<Types, T*>;
  using Base::column;
  using typename Base::allocator_type;
  using typename Base::size_type;

  std::span<const Types> types() const noexcept { return this->template column<0>(); }
  std::span<T* const> elements() const noexcept { return this->template column<1>(); }
  size_type push_back(T& element, std::optional<allocator_type> allocator = std::nullopt);
  OptionalNodeRef<T> remove_element(const T& element);
};

namespace detail {

// The kinds a typed container admits, as masks (for tests) and as lists (for messages).
struct RelatedElementsConfig {
  const char* relationship_mask;
  const char* target_mask;
  std::span<const Types> relationship_types;
  std::span<const Types> target_types;
};

// Builds the union of the subtype masks of the listed metaclasses at first use.
const char* intern_union_mask(std::span<const Types> types);

// Contract check of a relationship's kind against a container's admitted kinds.
void check_relationship_kind(const RelatedElementsConfig& config, Types relationship);
GenericRelatedElements::size_type runtime_push_back(
    GenericRelatedElements& container, const RelatedElementsConfig& config, Relationship& relationship,
    Element& element, std::optional<GenericRelatedElements::allocator_type> allocator);
OptionalNodeRef<Element> runtime_replace_at(GenericRelatedElements& container,
                                            const RelatedElementsConfig& config,
                                            GenericRelatedElements::size_type index,
                                            Relationship& relationship, Element& element);

}  // namespace detail

// A list of metaclass classes, naming the kinds (and their subtypes) that a typed container admits.
template <class... T>
struct Kinds {};

template <class R, class E>
class RelatedElements;

// A related-elements container whose rows admit relationships of kinds R... with related elements of
// kinds E... (each with its subtypes).
template <class... R, class... E>
class RelatedElements<Kinds<R...>, Kinds<E...>> : public GenericRelatedElements {
 public:
  static constexpr std::array<Types, sizeof...(R)> relationship_kinds{metaclass_v<R>...};
  static constexpr std::array<Types, sizeof...(E)> target_kinds{metaclass_v<E>...};

  static const detail::RelatedElementsConfig& config() {
    static const detail::RelatedElementsConfig instance{detail::intern_union_mask(relationship_kinds),
                                                        detail::intern_union_mask(target_kinds),
                                                        relationship_kinds, target_kinds};
    return instance;
  }

  // Checks the relationship's kind against the admitted kinds, then appends.
  size_type runtime_push_back(Relationship& relationship, Element& element,
                              std::optional<allocator_type> allocator = std::nullopt) {
    return detail::runtime_push_back(*this, config(), relationship, element, allocator);
  }
  OptionalNodeRef<Element> runtime_replace_at(size_type index, Relationship& relationship, Element& element) {
    return detail::runtime_replace_at(*this, config(), index, relationship, element);
  }
};

}  // namespace norvex::sysml

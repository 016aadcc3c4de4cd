#pragma once

// Children containers of the model API: an editable list of (relationship, related element) pairs of
// one owner (a namespace body, a type's heritage, an element's annotations, ...). Relationships enter
// the model only through a container, from a relationship class that the caller names, so every
// relationship has an owner and kinds that both the relationship and the list admit.

#include <nanobind/nanobind.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "sysml.model/containers.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"
#include "sysml/accessors/accessors.hpp"

namespace norvex::py {

namespace nb = nanobind;

namespace vtables {

// What one list type fixes: the kinds it admits (the model's Config) and whether the relationship
// kinds of messages admit their subtypes.
struct ContainerTable {
  const sysml::detail::RelatedElementsConfig* config;
  std::span<const sysml::Types> relationship_kinds;  // in the order that messages name them
  bool relationship_subtypes;
};

template <class Container>
const ContainerTable& container_table() noexcept {
  using T = AccessorType<sysml::RelatedElementsAdapter<Container>>;
  static const ContainerTable table{&Container::config(), T::relationship_kinds, T::relationship_subtypes};
  return table;
}

}  // namespace vtables

// The native classes of the generic container classes; `ChildrenNodes` and its subclasses edit.
struct ChildrenNodesView {
  const vtables::ContainerTable* table;
  sysml::GenericRelatedElements* list;
  sysml::Element* owner;
  sysml::detail::Ownership ownership;
};
struct ChildrenNodes : ChildrenNodesView {};
struct OwnedChildrenNodes : ChildrenNodes {};
struct ChainedChildrenNodes : ChildrenNodes {};

template <class Container>
nb::object make_related_elements_view(const sysml::RelatedElementsAdapter<Container>& adapter) {
  using T = AccessorType<sysml::RelatedElementsAdapter<Container>>;
  typename T::Type object{};
  object.table = &vtables::container_table<Container>();
  object.list = &adapter.container();
  object.owner = &adapter.owner();
  object.ownership = adapter.ownership();
  nb::object result = nb::cast(std::move(object), nb::rv_policy::move);
  if (!result.is_valid()) throw std::bad_cast();
  return result;
}

}  // namespace norvex::py

// The generic children containers of norvex.core: `ChildrenNodesView`, `ChildrenNodes`,
// `OwnedChildrenNodes` and `ChainedChildrenNodes`. Every change checks the relationship class, the
// element's kind against both the relationship and the list, ownership and the owner's liveness first,
// and only then asks the model to change the list.
#include "sysml/accessors/containers.hpp"

#include <fmt/format.h>
#include <nanobind/stl/vector.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "shared/type_erasure/views.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/types/element.hpp"
#include "sysml.model/types/reference_accessor.hpp"
#include "sysml/conversion.hpp"
#include "sysml/guards.hpp"

namespace norvex::py {

namespace {

using sysml::Types;
using sysml::detail::Ownership;
using sysml::detail::RelatedElementResult;
using sysml::detail::RelatedElements;
using Size = sysml::GenericRelatedElements::size_type;

nb::object to_python(sysml::Element* element) {
  return element_to_python(OptionalNodeRef<sysml::Element>(element));
}

nb::object pair_to_python(sysml::Element* relationship, sysml::Element* element) {
  return nb::make_tuple(to_python(relationship), to_python(element));
}

nb::object pair_to_python(const RelatedElementResult& result) {
  return pair_to_python(result.relationship, result.element);
}

sysml::detail::ContainerRef ref(const ChildrenNodesView& self) {
  return {*self.owner, *self.list, *self.table->config, self.ownership};
}

std::uint64_t size_of(const ChildrenNodesView& self) { return self.list->size(); }

// IndexError outside -size .. size - 1; the position otherwise.
Size checked_index(const ChildrenNodesView& self, std::int64_t index) {
  const std::uint64_t size = size_of(self);
  const std::optional<std::uint64_t> position = normalize_index(index, size);
  if (!position) {
    throw nb::index_error(
        fmt::format("Index {} is out-of-bounds for container with size {}", index, size).c_str());
  }
  return static_cast<Size>(*position);
}

// Python's `list.insert` rule: a negative index counts from the end once, then the result is clamped.
Size clamped_index(std::int64_t index, std::uint64_t size) {
  if (index < 0) index += static_cast<std::int64_t>(size);
  if (index < 0) return 0;
  return static_cast<Size>(std::min<std::uint64_t>(static_cast<std::uint64_t>(index), size));
}

bool is_owning_kind(Types relationship) {
  return relationship == Types::Annotation || sysml::is_subtype_of(relationship, Types::OwningMembership);
}

bool takes_ownership(Ownership ownership, Types relationship) {
  return ownership == Ownership::owned || (ownership == Ownership::automatic && is_owning_kind(relationship));
}

// TypeError unless the list admits relationship kind `r`.
void check_relationship_kind(const ChildrenNodesView& self, Types r) {
  const sysml::detail::RelatedElementsConfig& config = *self.table->config;
  if (!sysml::mask_admits(config.relationship_mask, r)) {
    raise_unexpected_type(r, self.table->relationship_kinds, "relationship",
                          self.table->relationship_subtypes);
  }
}

// Every check before a new relationship enters the list; the relationship kind on success.
Types validate_related_element(const ChildrenNodesView& self, nb::handle relationship_class, Types e,
                               bool must_own) {
  const Types r = check_ast_node_type(relationship_class);
  check_relationship_kind(self, r);
  if (!sysml::is_valid_relationship_target(r, e)) {
    raise_unexpected_type(e, sysml::valid_relationship_targets(r), "element", true);
  }
  const sysml::detail::RelatedElementsConfig& config = *self.table->config;
  if (!sysml::mask_admits(config.target_mask, e)) {
    raise_unexpected_type(e, config.target_types, "element", true);
  }
  if (must_own && !takes_ownership(self.ownership, r)) {
    throw nb::type_error(fmt::format("Invalid {0} relationship, {0} cannot have owned related elements, only "
                                     "OwningMembership or Annotation can.",
                                     r)
                             .c_str());
  }
  check_owner_alive(*self.owner);
  return r;
}

// The checks for an existing element: kinds, then ownership when the list will own it.
Types validate_existing(const ChildrenNodesView& self, nb::handle relationship_class,
                        sysml::Element& element) {
  const Types r = validate_related_element(self, relationship_class, element.type_id(), false);
  if (takes_ownership(self.ownership, r)) check_ownership(*self.owner, true, element);
  return r;
}

Types constructible_kind(nb::handle element_class) { return check_ast_node_type(element_class); }

// RuntimeError for an abstract kind, before anything is built.
void check_constructible(Types e) {
  if (sysml::pool_index_of(e) == sysml::detail::no_pool) {
    throw std::runtime_error(fmt::format("Cannot construct an abstract element of type {}", e));
  }
}

// The first position of the element in one side of the pairs (by identity).
std::optional<Size> position_in(std::span<sysml::Element* const> items, const sysml::Element& element) {
  for (Size i = 0; i < items.size(); ++i) {
    if (items[i] == &element) return i;
  }
  return std::nullopt;
}

std::optional<Size> find_element(const ChildrenNodesView& self, const sysml::Element& element) {
  return position_in(self.list->related_elements(), element);
}

std::optional<Size> find_relationship(const ChildrenNodesView& self, const sysml::Element& relationship) {
  return position_in(self.list->relationships(), relationship);
}

nb::object pair_at(const ChildrenNodesView& self, Size i) {
  return pair_to_python(self.list->relationships()[i], self.list->related_elements()[i]);
}

// Removes the pair at `i`: `keep` leaves an owned element's subtree intact and returns it detached.
sysml::Element* erase(const ChildrenNodesView& self, Size i, bool keep) {
  check_owner_alive(*self.owner);
  return RelatedElements::erase_at(ref(self), i, keep).get();
}

// Removes the pair that `Find` locates, clearing its element's subtree; whether there was one.
template <auto Find>
bool remove_found(ChildrenNodes& self, const sysml::Element& key) {
  check_owner_alive(*self.owner);
  const std::optional<Size> i = Find(self, key);
  if (i) erase(self, *i, false);
  return i.has_value();
}

// Removes the pair that `Find` locates and returns its element with its subtree; ValueError naming the
// key as `what` when there is none.
template <auto Find>
auto extract_found(ChildrenNodes& self, const sysml::Element& key, std::string_view what) {
  check_owner_alive(*self.owner);
  const std::optional<Size> i = Find(self, key);
  if (!i) throw nb::value_error(fmt::format("{} `{}` was not found", what, key).c_str());
  return to_python(erase(self, *i, true));
}

struct Relationships {
  std::span<sysml::Element* const> operator()(ChildrenNodesView& self) const {
    return self.list->relationships();
  }
};
struct Elements {
  std::span<sysml::Element* const> operator()(ChildrenNodesView& self) const {
    return self.list->related_elements();
  }
};

// The chain steps: the relationship must be one the list admits (like every other append) and one that
// can own a feature chain.
Types validate_chain(const ChildrenNodesView& self, nb::handle relationship_class) {
  const Types r = check_ast_node_type(relationship_class);
  check_relationship_kind(self, r);
  if (!sysml::is_chaining_allowed(r)) {
    throw nb::type_error(fmt::format("Relationship {} cannot have owned feature chain.", r).c_str());
  }
  check_owner_alive(*self.owner);
  return r;
}

sysml::detail::MemberRequest chain_request(const ChildrenNodesView& self, Types r,
                                           const std::vector<sysml::Feature*>& features) {
  sysml::Feature& chain = sysml::make_feature_chain(*self.owner, features);
  return {chain, r, Ownership::owned, sysml::NameID::Regular};
}

nb::object append_element(ChildrenNodes& self, nb::type_object relationship, sysml::Element& element,
                          sysml::NameID name) {
  const Types r = validate_existing(self, relationship, element);
  return pair_to_python(RelatedElements::runtime_push_back(ref(self), {element, r, self.ownership, name}));
}

nb::object replace_element(ChildrenNodes& self, std::int64_t index, nb::type_object relationship,
                           sysml::Element& element, sysml::NameID name) {
  const Size i = checked_index(self, index);
  const Types r = validate_related_element(self, relationship, element.type_id(), false);
  // The pair that is there already stays as it is; the ownership check would refuse its element.
  if (self.list->related_elements()[i] == &element && self.list->relationship_types()[i] == r) {
    return pair_at(self, i);
  }
  if (takes_ownership(self.ownership, r)) check_ownership(*self.owner, true, element);
  return pair_to_python(
      RelatedElements::runtime_replace_at(ref(self), i, {element, r, self.ownership, name}, false));
}

nb::object insert_element(ChildrenNodes& self, std::int64_t index, nb::type_object relationship,
                          sysml::Element& element, sysml::NameID name) {
  const std::uint64_t size = size_of(self);
  const Types r = validate_existing(self, relationship, element);
  return pair_to_python(RelatedElements::runtime_insert(ref(self), clamped_index(index, size),
                                                        {element, r, self.ownership, name}));
}

constexpr const char* append_signature =
    "def append(self, relationship: type[R], element: M, name: NameID = ...) -> tuple[R, M]";
constexpr const char* replace_signature =
    "def replace(self, index: int, relationship: type[R], element: M, name: NameID = ...) -> tuple[R, M]";
constexpr const char* insert_signature =
    "def insert(self, index: int, relationship: type[R], element: M, name: NameID = ...) -> tuple[R, M]";
constexpr const char* append_doc =
    "Appends a new *owned* or *referenced* element, as the relationship type and this container decide. Only "
    "the relationship is newly constructed.";
constexpr const char* replace_doc =
    "Replaces the pair at the index, reusing the relationship if its type matches the current one.";
constexpr const char* insert_doc = "Inserts a pair at the index, clamped as ``list.insert`` does.";

constexpr const char* removal_note =
    " A removed owned element is released with its whole subtree; its Python object, and that of the "
    "relationship, may later stand for a new element that reuses the released storage.";

}  // namespace

void bind_containers(nb::module_& core) {
  nb::class_<ChildrenNodesView>(core, "ChildrenNodesView", "A view to a container of children nodes.",
                                nb::sig("class ChildrenNodesView(typing.Generic[R, M])"))
      .def_prop_ro(
          "relationships",
          [](nb::handle self) {
            return make_container_view<ChildrenNodesView, Relationships>(self, nb::rv_policy::reference);
          },
          nb::sig("def relationships(self) -> ContainerView[R]"), "The relationships in this container.")
      .def_prop_ro(
          "elements",
          [](nb::handle self) {
            return make_container_view<ChildrenNodesView, Elements>(self, nb::rv_policy::reference);
          },
          nb::sig("def elements(self) -> ContainerView[M]"), "The related elements in this container.")
      .def("__len__", [](const ChildrenNodesView& self) { return size_of(self); })
      .def("__bool__", [](const ChildrenNodesView& self) { return size_of(self) != 0; })
      .def(
          "__getitem__",
          [](const ChildrenNodesView& self, std::int64_t index) {
            return pair_at(self, checked_index(self, index));
          },
          nb::sig("def __getitem__(self, arg: int, /) -> typing.Tuple[R, M]"))
      .def(
          "at",
          [](const ChildrenNodesView& self, std::int64_t index) -> nb::object {
            const std::optional<std::uint64_t> position = normalize_index(index, size_of(self));
            if (!position) return nb::none();
            return pair_at(self, static_cast<Size>(*position));
          },
          nb::sig("def at(self, arg: int, /) -> typing.Tuple[R, M] | None"),
          "Get the tuple of (relationship, element) at the index; None when the index is out of bounds.");

  nb::class_<ChildrenNodes, ChildrenNodesView>(
      core, "ChildrenNodes",
      "A vector of children nodes, the primary object through which the model is modified. To keep type "
      "invariants, relationships are only constructed by the container from the relationship type provided, "
      "and the related element type is checked at run time against the types that the relationship and the "
      "container support.",
      nb::sig("class ChildrenNodes(ChildrenNodesView[R, M])"))
      .def(
          "reserve",
          [](ChildrenNodes& self, std::uint32_t count) {
            check_owner_alive(*self.owner);
            RelatedElements::reserve(*self.owner, *self.list, count);
          },
          "Increase the capacity of the container. Size is not changed.")
      .def(
          "clear",
          [](ChildrenNodes& self) {
            check_owner_alive(*self.owner);
            RelatedElements::clear(*self.owner, *self.list);
          },
          "Clear all nodes from this container. Size is reset to 0 afterwards.")
      .def("append", &append_element, nb::arg("relationship"), nb::arg("element"),
           nb::arg("name_id") = sysml::NameID::Regular, nb::sig(append_signature), append_doc)
      .def("replace", &replace_element, nb::arg("index"), nb::arg("relationship"), nb::arg("element"),
           nb::arg("name_id") = sysml::NameID::Regular, nb::sig(replace_signature), replace_doc)
      .def("insert", &insert_element, nb::arg("index"), nb::arg("relationship"), nb::arg("element"),
           nb::arg("name_id") = sysml::NameID::Regular, nb::sig(insert_signature), insert_doc)
      .def(
          "pop",
          [](ChildrenNodes& self, std::int64_t index) {
            check_owner_alive(*self.owner);
            const Size i = checked_index(self, index);
            nb::object pair = pair_at(self, i);
            erase(self, i, false);
            return pair;
          },
          nb::arg("index") = -1, nb::sig("def pop(self, index: int = -1) -> tuple[R, M]"),
          (std::string("Removes and returns the pair at the index.") + removal_note).c_str())
      .def(
          "remove_relationship",
          [](ChildrenNodes& self, sysml::Element& relationship) {
            return remove_found<find_relationship>(self, relationship);
          },
          nb::sig("def remove_relationship(self, arg: R, /) -> bool"),
          (std::string("Removes the pair of the relationship; False when it is not in this container.") +
           removal_note)
              .c_str())
      .def(
          "remove_element",
          [](ChildrenNodes& self, sysml::Element& element) {
            return remove_found<find_element>(self, element);
          },
          nb::sig("def remove_element(self, arg: M, /) -> bool"),
          (std::string("Removes the first pair of the element (by identity); False when it is not in this "
                       "container.") +
           removal_note)
              .c_str())
      .def(
          "extract",
          [](ChildrenNodes& self, std::int64_t index) {
            check_owner_alive(*self.owner);
            return to_python(erase(self, checked_index(self, index), true));
          },
          nb::arg("index") = -1, nb::sig("def extract(self, index: int = -1) -> M"),
          "Removes the pair at the index without clearing the element's subtree; the returned element is an "
          "orphan that must not be leaked.")
      .def(
          "extract_with_relationship",
          [](ChildrenNodes& self, sysml::Element& relationship) {
            return extract_found<find_relationship>(self, relationship, "Relationship");
          },
          nb::sig("def extract_with_relationship(self, arg: R, /) -> M"),
          "Removes the pair of the relationship without clearing the element's subtree; ValueError when the "
          "relationship is not in this container.")
      .def(
          "extract_element",
          [](ChildrenNodes& self, sysml::Element& element) {
            return extract_found<find_element>(self, element, "Relationship element");
          },
          nb::sig("def extract_element(self, arg: M, /) -> M"),
          "Removes the pair of the element without clearing its subtree; ValueError when the element is not "
          "in "
          "this container.");

  nb::class_<OwnedChildrenNodes, ChildrenNodes>(core, "OwnedChildrenNodes",
                                                "A vector of potentially owned children nodes.",
                                                nb::sig("class OwnedChildrenNodes(ChildrenNodes[R, M])"))
      // The element overloads again, so that they stay overloads of this class's methods.
      .def("append", &append_element, nb::arg("relationship"), nb::arg("element"),
           nb::arg("name_id") = sysml::NameID::Regular, nb::sig(append_signature), append_doc)
      .def("replace", &replace_element, nb::arg("index"), nb::arg("relationship"), nb::arg("element"),
           nb::arg("name_id") = sysml::NameID::Regular, nb::sig(replace_signature), replace_doc)
      .def("insert", &insert_element, nb::arg("index"), nb::arg("relationship"), nb::arg("element"),
           nb::arg("name_id") = sysml::NameID::Regular, nb::sig(insert_signature), insert_doc)
      .def(
          "append",
          [](OwnedChildrenNodes& self, nb::type_object relationship, nb::type_object element) {
            const Types e = constructible_kind(element);
            const Types r = validate_related_element(self, relationship, e, true);
            check_constructible(e);
            return pair_to_python(RelatedElements::runtime_emplace_back(ref(self), e, r));
          },
          nb::arg("relationship"), nb::arg("element"),
          nb::sig("def append(self, relationship: type[R], element: type[M]) -> tuple[R, M]"),
          "Appends a new *owned* element; the relationship must be a subtype of ``OwningMembership`` or "
          "``Annotation``. Returns the newly constructed pair of the types provided.")
      .def(
          "replace",
          [](OwnedChildrenNodes& self, std::int64_t index, nb::type_object relationship,
             nb::type_object element) {
            const Size i = checked_index(self, index);
            const Types e = constructible_kind(element);
            const Types r = validate_related_element(self, relationship, e, true);
            check_constructible(e);
            return pair_to_python(RelatedElements::emplace_replace_at(ref(self), i, e, r, false));
          },
          nb::arg("index"), nb::arg("relationship"), nb::arg("element"),
          nb::sig("def replace(self, index: int, relationship: type[R], element: type[M]) -> tuple[R, M]"),
          "Replaces the pair at the index with a newly constructed owned element.")
      .def(
          "insert",
          [](OwnedChildrenNodes& self, std::int64_t index, nb::type_object relationship,
             nb::type_object element) {
            const std::uint64_t size = size_of(self);
            const Types e = constructible_kind(element);
            const Types r = validate_related_element(self, relationship, e, true);
            check_constructible(e);
            return pair_to_python(
                RelatedElements::emplace_insert(ref(self), clamped_index(index, size), e, r));
          },
          nb::arg("index"), nb::arg("relationship"), nb::arg("element"),
          nb::sig("def insert(self, index: int, relationship: type[R], element: type[M]) -> tuple[R, M]"),
          "Inserts a newly constructed owned element at the index, clamped as ``list.insert`` does.");

  nb::class_<ChainedChildrenNodes, ChildrenNodes>(core, "ChainedChildrenNodes",
                                                  "Children nodes that may own feature chainings.",
                                                  nb::sig("class ChainedChildrenNodes(ChildrenNodes[R, M])"))
      .def(
          "append_chain",
          [](ChainedChildrenNodes& self, nb::type_object relationship,
             std::vector<sysml::Feature*> features) {
            const Types r = validate_chain(self, relationship);
            return pair_to_python(
                RelatedElements::runtime_push_back(ref(self), chain_request(self, r, features)));
          },
          nb::arg("relationship"), nb::arg("features"),
          nb::sig("def append_chain(self, relationship: type[R], features: typing.Sequence[Feature]) -> "
                  "tuple[R, Feature]"),
          "Appends a relationship with an owned chaining of the features; TypeError when the relationship "
          "type "
          "cannot have an owned chaining.")
      .def(
          "insert_chain",
          [](ChainedChildrenNodes& self, std::int64_t index, nb::type_object relationship,
             std::vector<sysml::Feature*> features) {
            const std::uint64_t size = size_of(self);
            const Types r = validate_chain(self, relationship);
            return pair_to_python(RelatedElements::runtime_insert(ref(self), clamped_index(index, size),
                                                                  chain_request(self, r, features)));
          },
          nb::arg("index"), nb::arg("relationship"), nb::arg("features"),
          nb::sig("def insert_chain(self, index: int, relationship: type[R], features: "
                  "typing.Sequence[Feature]) -> "
                  "tuple[R, Feature]"),
          "Inserts a relationship with an owned chaining of the features, clamped as ``list.insert`` does.")
      .def(
          "replace_chain_at",
          [](ChainedChildrenNodes& self, std::int64_t index, nb::type_object relationship,
             std::vector<sysml::Feature*> features) {
            const std::uint64_t size = size_of(self);
            const Types r = validate_chain(self, relationship);
            const Size i = clamped_index(index, size);
            if (i == size) {
              return pair_to_python(
                  RelatedElements::runtime_push_back(ref(self), chain_request(self, r, features)));
            }
            return pair_to_python(
                RelatedElements::runtime_replace_at(ref(self), i, chain_request(self, r, features), false));
          },
          nb::arg("index"), nb::arg("relationship"), nb::arg("features"),
          nb::sig("def replace_chain_at(self, index: int, relationship: type[R], features: "
                  "typing.Sequence[Feature]) "
                  "-> tuple[R, Feature]"),
          "Replaces the pair at the index with a relationship with an owned chaining of the features; an "
          "index "
          "at or past the end appends.");
}

}  // namespace norvex::py

// The generic accessor classes of norvex.core (`MemberAccessor` and its owned and chained forms,
// `ReferenceAccessor` and its chained form), `NameID`, the type variables `R` and `M`, and `bind_accessors`.
// Every edit checks first (owner alive, element kind, ownership) and changes the model only when all
// checks passed.
#include "sysml/accessors/accessors.hpp"

#include <fmt/format.h>
#include <nanobind/stl/vector.h>

#include <optional>
#include <string>
#include <vector>

#include "sysml.model/types/element.hpp"
#include "sysml/accessors/binding.hpp"
#include "sysml/conversion.hpp"
#include "sysml/guards.hpp"

namespace norvex::py {

void AccessorHolder::raise_bad_cast(std::string_view expected) const {
  throw nb::type_error(fmt::format("Bad cast from {} to {}", name(), expected).c_str());
}

namespace {

nb::object to_python(sysml::Element* element) {
  return element_to_python(OptionalNodeRef<sysml::Element>(element));
}

nb::object pair_to_python(MemberPair pair) {
  return nb::make_tuple(to_python(pair.membership), to_python(pair.element));
}

// TypeError unless `kind` is `admitted` or one of its subtypes.
void check_kind(sysml::Types kind, sysml::Types admitted, std::string_view what) {
  if (!sysml::is_subtype_of(kind, admitted)) {
    const sysml::Types expected[] = {admitted};
    raise_unexpected_type(kind, expected, what, true);
  }
}

sysml::Element& owner_of(const MemberAccessor& self) { return *self.table->owner(self.value); }

// Setting the element that the slot already holds changes nothing; the ownership check would refuse it
// as owned already.
std::optional<nb::object> unchanged_pair(const MemberAccessor& self, const sysml::Element& element) {
  if (self.table->member_element(self.value) != &element) return std::nullopt;
  check_owner_alive(owner_of(self));
  return nb::make_tuple(to_python(self.table->membership(self.value)),
                        to_python(&const_cast<sysml::Element&>(element)));
}

}  // namespace

namespace accessor_methods {

nb::object set_member(MemberAccessor& self, sysml::Element& element, sysml::NameID name) {
  check_kind(element.type_id(), self.table->element, "member element");
  if (auto same = unchanged_pair(self, element)) return *same;
  check_ownership(owner_of(self), self.table->owned, element);
  return pair_to_python(self.table->set_member_element(self.value, element, name));
}

nb::object set_member_or_remove(MemberAccessor& self, sysml::Element* element, sysml::NameID name) {
  if (element != nullptr) return set_member(self, *element, name);
  check_owner_alive(owner_of(self));
  self.table->remove_member_element(self.value);
  return nb::none();
}

nb::object set_owned_member(OwnedMemberAccessor& self, sysml::Element& element, sysml::NameID) {
  check_kind(element.type_id(), self.table->element, "member element");
  if (auto same = unchanged_pair(self, element)) return *same;
  check_ownership(owner_of(self), true, element);
  return pair_to_python(self.table->set_member_element(self.value, element, sysml::NameID::Regular));
}

nb::object set_owned_member_or_remove(OwnedMemberAccessor& self, sysml::Element* element,
                                      sysml::NameID name) {
  if (element != nullptr) return set_owned_member(self, *element, name);
  check_owner_alive(owner_of(self));
  self.table->remove_member_element(self.value);
  return nb::none();
}

nb::object set_new_member(OwnedMemberAccessor& self, nb::type_object cls) {
  const sysml::Types kind = check_ast_node_type(cls);
  check_kind(kind, self.table->element, "member element");
  check_owner_alive(owner_of(self));
  if (sysml::pool_index_of(kind) == sysml::detail::no_pool) {
    throw std::runtime_error(fmt::format("Cannot construct an abstract element of type {}", kind));
  }
  return pair_to_python(self.table->set_new_member_element(self.value, kind));
}

nb::object try_set_reference(ReferenceAccessor& self, sysml::Element& element, sysml::NameID name) {
  check_kind(element.type_id(), self.table->element, "element reference");
  check_owner_alive(*self.table->owner(self.value));
  return to_python(self.table->try_set(self.value, element, name));
}

nb::object set_reference(ReferenceAccessor& self, sysml::Element& element, sysml::NameID name) {
  nb::object result = try_set_reference(self, element, name);
  if (result.is_none()) {
    throw nb::value_error("Could not set element reference because the relationship cannot be modified");
  }
  return result;
}

}  // namespace accessor_methods

namespace {

constexpr const char* member_element_doc =
    "Sets a new member element. The element is only referenced when the membership is a plain "
    "``Membership``, otherwise ownership constraints apply. The previous member element is replaced, and "
    "the model may reuse it if it was owned. Returns the pair (membership, element).";
constexpr const char* member_element_none_doc =
    "As the other overload, except that ``None`` removes the member element and returns ``None``.";

void bind_member_accessors(nb::module_& core) {
  namespace am = accessor_methods;
  nb::class_<MemberAccessor>(core, "MemberAccessor", "An accessor for specific member elements",
                             nb::sig("class MemberAccessor(typing.Generic[R, M])"))
      .def_prop_ro(
          "membership",
          [](const MemberAccessor& self) { return to_python(self.table->membership(self.value)); },
          nb::sig("def membership(self) -> R"), "The membership of this member if it is not empty.")
      .def_prop_ro(
          "member_element",
          [](const MemberAccessor& self) { return to_python(self.table->member_element(self.value)); },
          nb::sig("def member_element(self) -> M"), "The member element of this member if it is not empty.")
      .def("set_member_element", &am::set_member, nb::arg("element"),
           nb::arg("name_id") = sysml::NameID::Regular,
           nb::sig("def set_member_element(self, element: M, name: NameID = ...) -> tuple[R, M]"),
           member_element_doc)
      .def("set_member_element", &am::set_member_or_remove, nb::arg("element").none(),
           nb::arg("name_id") = sysml::NameID::Regular,
           nb::sig(
               "def set_member_element(self, element: M | None, name: NameID = ...) -> tuple[R, M] | None"),
           member_element_none_doc)
      .def(
          "remove_member_element",
          [](MemberAccessor& self) {
            check_owner_alive(owner_of(self));
            self.table->remove_member_element(self.value);
          },
          "Removes the member element, leaving the member empty. Not every empty member is valid textual "
          "syntax, and the validity of the model is not checked. The released element's Python object may "
          "later stand for a new element that reuses its storage.")
      .def(
          "extract_member_element",
          [](MemberAccessor& self) {
            check_owner_alive(owner_of(self));
            sysml::Element* element = self.table->extract_member_element(self.value);
            if (element == nullptr) throw nb::value_error("Member is empty");
            return to_python(element);
          },
          nb::sig("def extract_member_element(self) -> M"),
          "Extracts the member element, leaving the member empty, with the same notes as for removal. The "
          "caller must make sure that the returned orphan element is not leaked. Raises ``ValueError`` if "
          "the member is empty.")
      .def("__bool__", [](const MemberAccessor& self) { return self.table->has_member(self.value); });

  nb::class_<OwnedMemberAccessor, MemberAccessor>(core, "OwnedMemberAccessor",
                                                  "An accessor for specific owned member elements",
                                                  nb::sig("class OwnedMemberAccessor(MemberAccessor[R, M])"))
      .def("set_member_element", &am::set_owned_member, nb::arg("element"),
           nb::arg("name_id") = sysml::NameID::Regular,
           nb::sig("def set_member_element(self, element: M, name: NameID = ...) -> tuple[R, M]"),
           "Sets a new owned member element; ownership constraints apply. The previous member element is "
           "replaced and the model may reuse it. ``name_id`` has no effect because the element is always "
           "taken into ownership. Returns the pair (membership, element).")
      .def("set_member_element", &am::set_owned_member_or_remove, nb::arg("element").none(),
           nb::arg("name_id") = sysml::NameID::Regular,
           nb::sig(
               "def set_member_element(self, element: M | None, name: NameID = ...) -> tuple[R, M] | None"),
           member_element_none_doc)
      .def(
          "add_member_element",
          [](OwnedMemberAccessor& self) {
            check_owner_alive(owner_of(self));
            return pair_to_python(self.table->add_member_element(self.value));
          },
          nb::sig("def add_member_element(self) -> tuple[R, M]"),
          "Constructs a new member element of the default type if the member is empty, otherwise does "
          "nothing. Returns the pair (membership, member element).")
      .def("set_member_element", &am::set_new_member, nb::arg("arg"),
           nb::sig("def set_member_element(self, arg: type[M], /) -> tuple[R, M]"),
           "Constructs a new empty member element of the given type and replaces the previous one. As a new "
           "element is always constructed, ownership constraints do not apply. Returns the pair.");

  nb::class_<ChainedMemberAccessor, MemberAccessor>(
      core, "ChainedMemberAccessor",
      "An accessor for potentially unowned member features that may be also chained",
      nb::sig("class ChainedMemberAccessor(MemberAccessor[R, M])"))
      .def(
          "set_member_element_chain",
          [](ChainedMemberAccessor& self, std::vector<sysml::Feature*> features) {
            check_owner_alive(owner_of(self));
            return pair_to_python(self.table->set_member_element_chain(self.value, features));
          },
          nb::arg("features").noconvert(),
          nb::sig("def set_member_element_chain(self, arg: typing.Sequence[Feature], /) -> "
                  "tuple[OwningMembership, Feature]"),
          "Sets the reference to a chain of features, replacing the previous member element. Returns the "
          "pair "
          "(membership, member element) whose member element is the ``Feature`` that owns "
          "``FeatureChaining``\\s to the given features, in the given order.");
}

void bind_reference_accessors(nb::module_& core) {
  namespace am = accessor_methods;
  nb::class_<ReferenceAccessor>(core, "ReferenceAccessor", "A generic accessor for references in the model",
                                nb::sig("class ReferenceAccessor(typing.Generic[M])"))
      .def_prop_ro(
          "element",
          [](const ReferenceAccessor& self) { return to_python(self.table->element_of(self.value)); },
          "The referenced element. This may be ``None``, for example when reference resolution failed, "
          "although in most such cases a placeholder element is returned instead.")
      .def_prop_ro(
          "modifiable", [](const ReferenceAccessor& self) { return self.table->modifiable(self.value); },
          "``True`` if this reference can be modified, that is when the owning relationship is an owned "
          "member of a namespace; the ``set`` methods raise ``ValueError`` when it is ``False``.")
      .def("try_set", &am::try_set_reference, nb::arg("element"), nb::arg("name_id") = sysml::NameID::Regular,
           nb::sig("def try_set(self, element: M, name: NameID = ...) -> M | None"),
           "Tries to change the referenced element. Returns ``None`` if this reference cannot be modified, "
           "otherwise the ``element`` argument.")
      .def("set", &am::set_reference, nb::arg("element"), nb::arg("name_id") = sysml::NameID::Regular,
           nb::sig("def set(self, element: M, name: NameID = ...) -> M"),
           "``try_set``, but raising ``ValueError`` if this reference cannot be modified.");

  auto try_set_chain = [](ChainedReferenceAccessor& self, std::vector<sysml::Feature*> features) {
    check_owner_alive(*self.table->owner(self.value));
    return to_python(self.table->try_set_chain(self.value, features));
  };
  nb::class_<ChainedReferenceAccessor, ReferenceAccessor>(
      core, "ChainedReferenceAccessor", "An accessor for reference that may also be chained",
      nb::sig("class ChainedReferenceAccessor(ReferenceAccessor[M])"))
      .def(
          "try_set_chain", try_set_chain, nb::arg("features").noconvert(),
          nb::sig("def try_set_chain(self, arg: typing.Sequence[Feature], /) -> Feature | None"),
          "Tries to change the referenced element to a chain of features. Returns ``None`` if this reference "
          "cannot be modified, otherwise a new owned ``Feature`` that chains all the given features in "
          "order.")
      .def(
          "set_chain",
          [try_set_chain](ChainedReferenceAccessor& self, std::vector<sysml::Feature*> features) {
            nb::object result = try_set_chain(self, std::move(features));
            if (result.is_none()) {
              throw nb::value_error(
                  "Could not set feature chaining because the relationship cannot be modified");
            }
            return result;
          },
          nb::arg("features").noconvert(),
          nb::sig("def set_chain(self, arg: typing.Sequence[Feature], /) -> Feature"),
          "``try_set_chain``, but raising ``ValueError`` if this reference cannot be modified.");
}

}  // namespace

void bind_accessors(nb::module_& core) {
  nb::module_ typing = nb::module_::import_("typing");
  core.attr("R") = typing.attr("TypeVar")("R", nb::arg("bound") = nb::type<sysml::Relationship>());
  core.attr("M") = typing.attr("TypeVar")("M", nb::arg("bound") = nb::type<sysml::Element>());
  nb::enum_<sysml::NameID>(
      core, "NameID",
      "The identifier used to reference the element in the textual syntax. It may select the "
      "printed identifier of synthetic references when the model is printed back to text.")
      .value("Regular", sysml::NameID::Regular, "Reference element by its regular ID")
      .value("Short", sysml::NameID::Short, "Reference element by its short ID");
  bind_containers(core);
  bind_member_accessors(core);
  bind_reference_accessors(core);
  bind_accessor_classes(core);
}

}  // namespace norvex::py

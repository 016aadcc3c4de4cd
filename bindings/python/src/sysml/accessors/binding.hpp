#pragma once

// The methods of the generic accessor classes, which the concrete classes re-register with their own
// signature texts (the generated registrations call `bind_concrete_accessor`).

#include <nanobind/nanobind.h>

#include <optional>
#include <string>

#include "sysml/accessors/accessors.hpp"
#include "sysml/accessors/containers.hpp"

namespace norvex::py::accessor_methods {

namespace nb = nanobind;

nb::object set_member(MemberAccessor& self, sysml::Element& element, sysml::NameID name);
nb::object set_member_or_remove(MemberAccessor& self, sysml::Element* element, sysml::NameID name);
nb::object set_owned_member(OwnedMemberAccessor& self, sysml::Element& element, sysml::NameID name);
nb::object set_owned_member_or_remove(OwnedMemberAccessor& self, sysml::Element* element, sysml::NameID name);
nb::object set_new_member(OwnedMemberAccessor& self, nb::type_object cls);
nb::object try_set_reference(ReferenceAccessor& self, sysml::Element& element, sysml::NameID name);
nb::object set_reference(ReferenceAccessor& self, sysml::Element& element, sysml::NameID name);

}  // namespace norvex::py::accessor_methods

namespace norvex::py {

template <class X>
void bind_concrete_accessor(nb::module_& core, const char* name, const char* doc, const char* signature) {
  using T = AccessorType<X>;
  using Generic = typename T::Generic;
  nb::class_<typename T::Type, Generic> cls(core, name, doc, nb::sig(signature));
  const auto element = nb::arg("element");
  const auto name_id = nb::arg("name_id") = sysml::NameID::Regular;
  const std::string r{sysml::type_name(T::relationship)};
  const std::string m{sysml::type_name(T::element)};
  // The published texts keep to the stub syntax of the oldest Python we support: the element type is
  // written out where a bounded type parameter would stand.
  const std::string t1 =
      "def set_member_element(self, element: " + m + ", name: NameID = ...) -> tuple[" + r + ", " + m + "]";
  const std::string t2 = "def set_member_element(self, element: " + m +
                         " | None, name: NameID = ...) -> tuple[" + r + ", " + m + "] | None";
  const std::string t3 =
      "def set_member_element(self, element: type[" + m + "]) -> tuple[" + r + ", " + m + "]";
  namespace am = accessor_methods;
  if constexpr (std::is_same_v<Generic, ReferenceAccessor> ||
                std::is_same_v<Generic, ChainedReferenceAccessor>) {
    const std::string t4 = "def try_set(self, element: " + m + ", name: NameID = ...) -> " + m + " | None";
    const std::string t5 = "def set(self, element: " + m + ", name: NameID = ...) -> " + m;
    cls.def("try_set", &am::try_set_reference, element, name_id, nb::sig(t4.c_str()));
    cls.def("set", &am::set_reference, element, name_id, nb::sig(t5.c_str()));
  } else if constexpr (std::is_same_v<Generic, OwnedMemberAccessor>) {
    cls.def("set_member_element", &am::set_owned_member, element, name_id, nb::sig(t1.c_str()));
    cls.def("set_member_element", &am::set_owned_member_or_remove, element.none(), name_id,
            nb::sig(t2.c_str()));
    cls.def("set_member_element", &am::set_new_member, element, nb::sig(t3.c_str()));
  } else {
    cls.def("set_member_element", &am::set_member, element, name_id, nb::sig(t1.c_str()));
    cls.def("set_member_element", &am::set_member_or_remove, element.none(), name_id, nb::sig(t2.c_str()));
  }
}

// A concrete container class: its generic class's methods with the class's own signature.
template <class X>
void bind_concrete_container(nb::module_& core, const char* name, const char* doc, const char* signature) {
  using T = AccessorType<X>;
  nb::class_<typename T::Type, typename T::Generic>(core, name, doc, nb::sig(signature));
}

}  // namespace norvex::py

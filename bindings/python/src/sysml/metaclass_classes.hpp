#pragma once

// The registration of the Python class of one metaclass (`register_metaclass`, instantiated by the
// generated registration units), its handle `PyNode<T>`, its finishing step (`__cpp_name__`, and for
// `Element` its string form) and the module's type variables.

#include <nanobind/nanobind.h>

#include <cstdint>
#include <string_view>

#include "sysml.model/generated/types.hpp"

namespace norvex::sysml {
class Element;
}

namespace norvex::py {

namespace nb = nanobind;

// The class object of metaclass `T`; property binders define its members through it.
template <class T>
using PyNode = nb::class_<T>;

// Sets the class attribute `__cpp_name__` to the qualified native name.
void set_cpp_name(nb::handle cls, std::string_view cpp_name);

// `Element.__str__` (the element's path), then `__cpp_name__`.
void finish_element_class(nb::handle cls, std::string_view cpp_name);

// A `typing.TypeVar` named `name` bound to `bound`.
nb::object make_type_var(const char* name, nb::handle bound);

// The metaclass identifier that a model class holds in its one-byte supplement.
inline std::uint8_t metaclass_id_of(nb::handle cls) { return nb::type_supplement<std::uint8_t>(cls); }

// The class of metaclass `T` in `scope`: final, no constructor, the single Python base `base`, the text
// `doc` (static), and the metaclass identifier `id` in its supplement. Instances are only ever non-owning
// wrappers of elements, so the destruct hook that nanobind records never runs on an element.
template <class T>
PyNode<T> register_metaclass(nb::handle scope, nb::handle base, const char* doc, sysml::Types id,
                             const char* name, std::string_view cpp_name) {
  PyNode<T> cls(scope, name, base, nb::supplement<std::uint8_t>(), doc);
  nb::type_supplement<std::uint8_t>(cls) = static_cast<std::uint8_t>(id);
  if constexpr (std::is_same_v<T, sysml::Element>) {
    finish_element_class(cls, cpp_name);
  } else {
    set_cpp_name(cls, cpp_name);
  }
  return cls;
}

}  // namespace norvex::py

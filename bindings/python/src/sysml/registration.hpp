#pragma once

// What every generated binder of a model class sets before its rows: `STD` (the classes of the metaclasses
// that the metamodel makes specializations of the class, for `isinstance`) and, on the specialization-like
// relationships, `CHAINABLE` (the catalogue's chaining rule of the metaclass).

#include <nanobind/nanobind.h>

#include <typeinfo>

#include "sysml.model/metaclass.hpp"

namespace norvex::py {

namespace nb = nanobind;

// The classes registered for the native classes `T...`, in order; each must exist already.
template <class... T>
nb::tuple metaclass_types_tuple() {
  const nb::handle classes[] = {nb::type<T>()...};
  for (nb::handle cls : classes) {
    if (!cls.is_valid()) throw std::bad_cast();
  }
  return nb::make_tuple(nb::type<T>()...);
}

inline void set_std(nb::handle cls, nb::tuple kinds) { nb::setattr(cls, "STD", kinds); }

inline void set_chainable(nb::handle cls, sysml::Types kind) {
  nb::setattr(cls, "CHAINABLE", nb::bool_(sysml::is_chaining_allowed(kind)));
}

}  // namespace norvex::py

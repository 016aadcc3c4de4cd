#pragma once

// Comparison operators of value classes, registered as Python operators: an operand of another class
// makes them return `NotImplemented`, so Python falls back to identity for equality and raises
// `TypeError` for ordering.

#include <nanobind/nanobind.h>

namespace norvex::py {

// Typed as taking any object, as Python's own `__eq__` and `__ne__` are: the operand is tried as a `T`
// and anything else gets `NotImplemented`.
template <class T, class... Options>
void def_equality(nanobind::class_<T, Options...>& cls) {
  cls.def(
         "__eq__", [](const T& a, const T& b) { return a == b; }, nanobind::is_operator(),
         nanobind::sig("def __eq__(self, arg: object, /) -> bool"))
      .def(
          "__ne__", [](const T& a, const T& b) { return !(a == b); }, nanobind::is_operator(),
          nanobind::sig("def __ne__(self, arg: object, /) -> bool"));
}

template <class T, class... Options>
void def_ordering(nanobind::class_<T, Options...>& cls) {
  def_equality(cls);
  cls.def(
         "__lt__", [](const T& a, const T& b) { return a < b; }, nanobind::is_operator())
      .def(
          "__le__", [](const T& a, const T& b) { return a <= b; }, nanobind::is_operator())
      .def(
          "__gt__", [](const T& a, const T& b) { return a > b; }, nanobind::is_operator())
      .def(
          "__ge__", [](const T& a, const T& b) { return a >= b; }, nanobind::is_operator());
}

}  // namespace norvex::py

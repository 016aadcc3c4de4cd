#pragma once

// `register_enum`: the Python enumeration of a native enumeration, built from a table of literals (the
// generated `EnumLiterals<E>` of the model's enumerations, or one the caller builds) with member names by
// `enum_member_name`.

#include <nanobind/nanobind.h>

#include <cstdint>
#include <ranges>
#include <string>
#include <string_view>

#include "core/pascal_case.hpp"

namespace norvex::py {

namespace nb = nanobind;

// One literal: its name as the metamodel or protocol writes it, and its value.
struct EnumLiteral {
  std::string_view name;
  std::uint8_t value;
};

// The literals of `E` in declaration order, as `static constexpr std::array<EnumLiteral, N> literals`.
template <class E>
struct EnumLiterals;

// Creates the enumeration `name` of `E` in `scope` with one member per literal, in the given order, and
// returns it. `extra` are nanobind's enumeration options: `nb::is_flag()` and `nb::is_arithmetic()`
// together make an `IntFlag`. `str()` and `repr()` of a member both give the base class's `str()`.
template <class E, std::ranges::input_range Literals, class... Extra>
nb::object register_enum(nb::handle scope, const char* name, const char* doc, const Literals& literals,
                         const Extra&... extra) {
  nb::enum_<E> cls(scope, name, extra..., doc);
  std::string member;
  for (const EnumLiteral& literal : literals) {
    enum_member_name(literal.name, member);
    cls.value(member.c_str(), static_cast<E>(literal.value));
  }
  nb::object base = nb::borrow(cls.attr("__bases__")[0]);
  cls.attr("__str__") = base.attr("__str__");
  cls.attr("__repr__") = base.attr("__str__");
  return cls;
}

// The same over the generated literal table `EnumLiterals<E>`.
template <class E, class... Extra>
nb::object register_enum(nb::handle scope, const char* name, const char* doc, const Extra&... extra) {
  return register_enum<E>(scope, name, doc, EnumLiterals<E>::literals, extra...);
}

}  // namespace norvex::py

#pragma once

// `register_enum`: the Python enumeration of a native enumeration, built from the enumeration's table of
// literals (`EnumLiterals<E>`, generated for the model's enumerations) with member names by
// `enum_member_name`.

#include <nanobind/nanobind.h>

#include <cstdint>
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

// Creates the enumeration `name` of `E` in `scope`, its members in declaration order, and returns it.
template <class E>
nb::object register_enum(nb::handle scope, const char* name, const char* doc) {
  nb::enum_<E> cls(scope, name, doc);
  std::string member;
  for (const EnumLiteral& literal : EnumLiterals<E>::literals) {
    enum_member_name(literal.name, member);
    cls.value(member.c_str(), static_cast<E>(literal.value));
  }
  return std::move(cls);
}

}  // namespace norvex::py

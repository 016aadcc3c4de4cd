#pragma once
// The static type of a compiler operand: what kind of value it will be, how many values it may stand
// for, and for model elements the type they conform to; its printed form, the static type of a value
// and the compatibility of an operand with an expected type.

#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "sysml.interpreter/value.hpp"

namespace norvex::sysml::vm {

// Element stands for every value that is no scalar: elements, bound metaclasses, element lists.
enum class StaticKind : std::uint8_t {
  null = 0,
  integer = 1,
  rational = 2,
  boolean = 3,
  infinity = 4,
  string = 5,
  element = 6
};

// The admissible number of values: [0..1], [1..1], [0..*], [1..*], [2..*].
enum class MultiplicityClass : std::uint8_t {
  optional = 0,
  one = 1,
  any = 2,
  at_least_one = 3,
  at_least_two = 4
};

struct StaticType {
  StaticKind kind = StaticKind::null;
  MultiplicityClass multiplicity = MultiplicityClass::optional;
  // For kind element: the type the values conform to, or null.
  const Type* type_element = nullptr;

  friend bool operator==(const StaticType&, const StaticType&) = default;
};

// The static type of a parameter, result or constant of the built-in table.
struct BuiltinType {
  StaticKind kind = StaticKind::null;
  MultiplicityClass multiplicity = MultiplicityClass::one;
  // False for a parameter that may be left out.
  bool required = true;
  const Type* type_element = nullptr;

  constexpr StaticType static_type() const noexcept { return {kind, multiplicity, type_element}; }
  friend bool operator==(const BuiltinType&, const BuiltinType&) = default;
};

enum class Compatibility : std::uint8_t { never = 0, maybe = 1, always = 2 };

// For a feature its first supertype in heritage order, for any other type itself, else null.
const Type* type_element_of(const Element& element);
StaticType static_type_of_value(const Value& value);
// The static type shown in messages: the multiplicity class replaced by the value's size (0, 1, more).
StaticType static_type_for_display(const Value& value);
Compatibility is_compatible(const StaticType& actual, const StaticType& expected);
Compatibility is_compatible(const StaticType& actual, const BuiltinType& expected);

// "integer", "rational?", "null", "[string...]", "[element, ...]", "integer[]".
std::string format_static_type(const StaticType& type);

}  // namespace norvex::sysml::vm

template <>
struct fmt::formatter<norvex::sysml::vm::StaticType> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const norvex::sysml::vm::StaticType& type, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(norvex::sysml::vm::format_static_type(type), ctx);
  }
};

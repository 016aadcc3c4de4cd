#include "sysml.interpreter/static_type.hpp"

#include <array>

#include "sysml.model/generated/class/feature.hpp"
#include "sysml.model/generated/class/type.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml::vm {
namespace {

constexpr std::array<std::string_view, 7> static_kind_names{"null",     "integer", "rational", "bool",
                                                            "infinity", "string",  "element"};

// Row: the expected class, column: the actual class.
constexpr std::array<std::array<std::uint8_t, 5>, 5> class_compatibility{{
    {2, 2, 1, 1, 0},
    {1, 2, 1, 1, 0},
    {2, 2, 2, 2, 2},
    {1, 2, 1, 2, 2},
    {0, 0, 1, 1, 2},
}};

bool is_numeric(StaticKind kind) {
  return kind == StaticKind::integer || kind == StaticKind::rational || kind == StaticKind::infinity;
}

std::size_t index_of(MultiplicityClass c) { return static_cast<std::size_t>(c); }

}  // namespace

const Type* type_element_of(const Element& element) {
  if (const auto* feature = element.try_cast<Feature>()) {
    auto walk = heritage_stream_with(*feature, HeritageOptions{});
    auto first = walk.next_type();
    return first ? first->type : nullptr;
  }
  return element.try_cast<Type>();
}

StaticType static_type_of_value(const Value& value) {
  switch (value.kind()) {
    case ValueKind::null:
      return {StaticKind::null, MultiplicityClass::optional};
    case ValueKind::integer:
    case ValueKind::range:
      return {StaticKind::integer, MultiplicityClass::one};
    case ValueKind::rational:
      return {StaticKind::rational, MultiplicityClass::one};
    case ValueKind::boolean:
      return {StaticKind::boolean, MultiplicityClass::one};
    case ValueKind::infinity:
      return {StaticKind::infinity, MultiplicityClass::one};
    case ValueKind::string:
      return {StaticKind::string, MultiplicityClass::one};
    case ValueKind::array: {
      // An empty array, or one that starts with an array, is some elements: that ends the descent.
      auto items = value.get_array();
      if (items.empty() || items.front().is_array()) return {StaticKind::element, MultiplicityClass::any};
      return static_type_of_value(items.front());
    }
    case ValueKind::element:
      return {StaticKind::element, MultiplicityClass::any, type_element_of(*value.get_element())};
    case ValueKind::metaclass:
      return {StaticKind::element, MultiplicityClass::any, value.get_metaclass().metaclass.get()};
    case ValueKind::element_list:
      return {StaticKind::element, MultiplicityClass::any,
              type_element_of(*value.elements_or_empty().front())};
  }
  return {};
}

StaticType static_type_for_display(const Value& value) {
  auto type = static_type_of_value(value);
  auto size = value.size();
  type.multiplicity = size == 0   ? MultiplicityClass::optional
                      : size == 1 ? MultiplicityClass::one
                                  : MultiplicityClass::at_least_two;
  return type;
}

Compatibility is_compatible(const StaticType& actual, const StaticType& expected) {
  auto e = index_of(expected.multiplicity);
  auto a = index_of(actual.multiplicity);
  if (e >= class_compatibility.size() || a >= class_compatibility.size()) return Compatibility::never;
  auto r = static_cast<Compatibility>(class_compatibility[e][a]);
  if (r == Compatibility::never) return r;
  if (expected.type_element != nullptr && actual.type_element != nullptr)
    return actual.type_element->specializes(*expected.type_element) ? r : Compatibility::never;
  bool accepted = false;
  switch (expected.kind) {
    case StaticKind::integer:
    case StaticKind::rational:
      accepted = is_numeric(actual.kind);
      break;
    case StaticKind::boolean:
      accepted = true;
      break;
    default:
      accepted = actual.kind == expected.kind;
      break;
  }
  return accepted ? r : Compatibility::never;
}

Compatibility is_compatible(const StaticType& actual, const BuiltinType& expected) {
  return is_compatible(actual, expected.static_type());
}

std::string format_static_type(const StaticType& type) {
  auto index = static_cast<std::size_t>(type.kind);
  std::string_view name = index < static_kind_names.size() ? static_kind_names[index] : "unknown";
  switch (type.multiplicity) {
    case MultiplicityClass::optional:
      return type.kind == StaticKind::null ? std::string{name} : fmt::format("{}?", name);
    case MultiplicityClass::one:
      return std::string{name};
    case MultiplicityClass::any:
      return fmt::format("[{}...]", name);
    case MultiplicityClass::at_least_one:
      return fmt::format("[{}, ...]", name);
    case MultiplicityClass::at_least_two:
      return fmt::format("{}[]", name);
  }
  return std::string{name};
}

}  // namespace norvex::sysml::vm

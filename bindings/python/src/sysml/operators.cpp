// `ExplicitOperator` and `Operator`: the expression operators as Python enumerations, with `__str__` giving
// an operator's text and `from_string` reading it back, both over the model's one table of operator names.
#include <fmt/format.h>
#include <nanobind/nanobind.h>
#include <nanobind/stl/string_view.h>

#include <cstddef>
#include <string_view>

#include "sysml.model/operator_names.hpp"
#include "sysml/binders.hpp"

namespace norvex::py {

namespace {

template <class E>
constexpr std::string_view native_name();
template <>
constexpr std::string_view native_name<sysml::ExplicitOperator>() {
  return "norvex::sysml::ExplicitOperator";
}
template <>
constexpr std::string_view native_name<sysml::Operator>() {
  return "norvex::sysml::Operator";
}

template <class E>
constexpr std::size_t text_count() {
  return std::is_same_v<E, sysml::Operator> ? sysml::operator_count : sysml::explicit_operator_count;
}

template <class E>
E from_string(std::string_view text) {
  for (std::size_t value = 0; value < text_count<E>(); ++value) {
    if (sysml::operator_name(static_cast<sysml::Operator>(value)) == text) return static_cast<E>(value);
  }
  throw nb::value_error(fmt::format("Cannot convert {:?} to {}", text, native_name<E>()).c_str());
}

#define NORVEX_PY_OPERATOR_VALUE(member, number) .value(#member, E::member)

template <class E>
nb::enum_<E> bind_operator_enum(nb::module_& core, const char* name, const char* doc) {
  nb::enum_<E> cls(core, name, doc);
  cls NORVEX_SYSML_EXPLICIT_OPERATORS(NORVEX_PY_OPERATOR_VALUE);
  cls.def("__str__", [](E self) {
    const std::string_view text = sysml::operator_name(static_cast<sysml::Operator>(self)).view();
    return nb::str(text.data(), text.size());
  });
  cls.def("from_string", &from_string<E>,
          R"doc(
        Convert an operator string to a corresponding enum value.
        Raises ``ValueError`` if conversion fails.
      )doc");
  return cls;
}

#undef NORVEX_PY_OPERATOR_VALUE

}  // namespace

void bind_operators(nb::module_& core) {
  bind_operator_enum<sysml::ExplicitOperator>(
      core, "ExplicitOperator", "Operator that can be declared explicitly, e.g. excluding ``select``.");
  // The implicit operators come after the methods, so `Index` lists after `Collect`.
  bind_operator_enum<sysml::Operator>(core, "Operator", "Any operator, including implicit operators")
      .value("Dot", sysml::Operator::Dot)
      .value("Collect", sysml::Operator::Collect)
      .value("Index", sysml::Operator::Index)
      .value("Select", sysml::Operator::Select);
}

}  // namespace norvex::py

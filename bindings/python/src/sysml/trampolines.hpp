#pragma once

// The one set of functions behind the properties of the model classes: each takes the converted self,
// calls one model operation (a member function or a plain function, given as a template argument) and
// converts the result. Setters convert strictly (a bool only from True or False, text only from `str`,
// None only where the value is optional), so a wrong value is the binding library's TypeError for
// incompatible arguments and the model is left untouched.

#include <fmt/format.h>
#include <nanobind/nanobind.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "basic_parser/node_ref.hpp"
#include "core/string_id.hpp"
#include "shared/type_erasure/views.hpp"
#include "sysml/conversion.hpp"

namespace norvex::py {

namespace nb = nanobind;

// A text given as a template argument: property names and deprecation messages.
template <std::size_t N>
struct FixedText {
  constexpr FixedText(const char (&text)[N]) { std::copy_n(text, N, chars); }
  constexpr std::string_view view() const { return {chars, N - 1}; }
  char chars[N]{};
};

namespace detail {

template <class T>
struct is_optional_node_ref : std::false_type {};
template <class T>
struct is_optional_node_ref<OptionalNodeRef<T>> : std::true_type {};
template <class T>
struct is_node_ref : std::false_type {};
template <class T>
struct is_node_ref<NodeRef<T>> : std::true_type {};

inline nb::object text_to_python(std::string_view text) { return nb::str(text.data(), text.size()); }

}  // namespace detail

// A model operation's result as a Python object: elements by their one object (None when absent),
// texts as `str` (None when absent), bools as True or False, anything else through its caster.
template <class R>
nb::object result_to_python(R&& result) {
  using T = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<T, bool>) {
    return nb::bool_(result);
  } else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<sysml::Element, std::remove_pointer_t<T>>) {
    return element_to_python(OptionalNodeRef<std::remove_pointer_t<T>>(result));
  } else if constexpr (detail::is_optional_node_ref<T>::value) {
    return element_to_python(result);
  } else if constexpr (detail::is_node_ref<T>::value) {
    return element_to_python(result);
  } else if constexpr (std::is_same_v<T, std::optional<StringID>>) {
    return result ? detail::text_to_python(result->view()) : nb::none();
  } else if constexpr (std::is_same_v<T, StringID>) {
    return detail::text_to_python(result.view());
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return detail::text_to_python(std::string_view(result));
  } else {
    return nb::cast(std::forward<R>(result));
  }
}

// Getters of element, text, bool and enumeration properties.
template <class Self, auto Op>
nb::object property_getter(Self& self) {
  return result_to_python(std::invoke(Op, self));
}

template <class Self, auto Op>
nb::object element_property_getter(Self& self) {
  return result_to_python(std::invoke(Op, self));
}

template <class Self, auto Op>
bool bool_property_getter(const Self& self) {
  return std::invoke(Op, self);
}

// `bool` only matches True and False. `Op` may also be a `bool` data member of a plain value class, which
// the getter reads and the setter writes without calling anything.
template <class Self, auto Op>
void bool_property_setter(Self& self, bool value) {
  if constexpr (std::is_member_object_pointer_v<decltype(Op)>) {
    self.*Op = value;
  } else {
    std::invoke(Op, self, value);
  }
}

// A getter of a contiguous range of elements: a new list of their objects, not connected to the model.
template <class Self, auto Op>
nb::list list_property_getter(Self& self) {
  nb::list items;
  for (auto&& element : std::invoke(Op, self)) items.append(result_to_python(element));
  return items;
}

// A getter of an accessor or container value: a new object that owns the value and keeps self, and so the
// element and its document, alive for as long as it lives.
template <class Self, auto Op>
nb::object accessor_property_getter(nb::handle self) {
  Self* native = nullptr;
  if (!nb::try_cast<Self*>(self, native, false) || native == nullptr) throw nb::next_overload();
  nb::object result = nb::cast(std::invoke(Op, *native), nb::rv_policy::move);
  NB_CALL(keep_alive_py)(NB_CTX, result.ptr(), self.ptr());
  return result;
}

// A method: the arguments converted by their casters (a bool only from True or False), the result as a
// getter converts it; None for an operation that returns nothing.
template <class Self, auto Op, class... Args>
nb::object method_trampoline(Self& self, Args... args) {
  if constexpr (std::is_void_v<std::invoke_result_t<decltype(Op), Self&, Args...>>) {
    std::invoke(Op, self, std::move(args)...);
    return nb::none();
  } else {
    return result_to_python(std::invoke(Op, self, std::move(args)...));
  }
}

// Setters whose value type is the binding's: `std::string_view` (only `str`), `std::optional<...>`
// (also None, which clears), an enumeration (only its members).
template <class Self, auto Op, class Value>
void property_setter(Self& self, Value value) {
  std::invoke(Op, self, std::move(value));
}

// The twins of a setter that the model may refuse: `try_set_<name>` answers whether the value was
// taken; the property's setter raises TypeError "Property <name> is immutable on this object".
template <class Self, auto Op>
bool try_property_setter(Self& self, bool value) {
  return std::invoke(Op, self, value);
}

template <class Self, auto Op, FixedText Name>
void refusing_property_setter(Self& self, bool value) {
  if (!std::invoke(Op, self, value)) {
    throw nb::type_error(fmt::format("Property {} is immutable on this object", Name.view()).c_str());
  }
}

// A getter kept under an old name: the first read in the process warns with `Message`, then every read
// behaves as `Op`. A warning that the warning filters turned into an error ends the read with that
// error, and the next read warns again.
template <class Self, auto Op, FixedText Message>
nb::object deprecated_property_getter(Self& self) {
  static std::atomic<bool> warned{false};
  if (!warned.exchange(true)) {
    if (PyErr_WarnEx(PyExc_DeprecationWarning, Message.chars, 1) < 0) {
      warned.store(false);
      throw nb::python_error();
    }
  }
  return result_to_python(std::invoke(Op, self));
}

// The setter of a deprecated property: its own first call in the process warns, as the getter's does.
template <class Self, auto Op, FixedText Message, class Value>
void deprecated_property_setter(Self& self, Value value) {
  static std::atomic<bool> warned{false};
  if (!warned.exchange(true)) {
    if (PyErr_WarnEx(PyExc_DeprecationWarning, Message.chars, 1) < 0) {
      warned.store(false);
      throw nb::python_error();
    }
  }
  std::invoke(Op, self, std::move(value));
}

// A lazy view over the range that `Get` reads from the owner. The view holds the owner's Python object,
// so the owner outlives it; the owner's class is checked only when the view is used.
template <class Owner, class Get>
nb::object visitable_property_getter(nb::handle self) {
  return make_lazy_iterator<Owner, Get>(self, nb::rv_policy::reference);
}

template <class Owner, class Get>
nb::object container_view_property_getter(nb::handle self) {
  return make_container_view<Owner, Get>(self, nb::rv_policy::reference);
}

}  // namespace norvex::py

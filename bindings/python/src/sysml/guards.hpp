#pragma once

// The checks that run before every edit from Python (owner alive, ownership may be taken), the metaclass
// of a Python model class, and the TypeError that names a metaclass outside an admitted set.

#include <nanobind/nanobind.h>

#include <span>
#include <string_view>

#include "sysml.model/metaclass.hpp"

namespace norvex::sysml {
class Element;
}

namespace norvex::py {

namespace nb = nanobind;

// The metaclass identifier of a Python model class; TypeError "type is not an AstNode" for any other
// object.
sysml::Types check_ast_node_type(nb::handle cls);

// RuntimeError unless `owner` is alive.
void check_owner_alive(const sysml::Element& owner);

template <class T>
T&& check_owner_alive(const sysml::Element& owner, T&& value) {
  check_owner_alive(owner);
  return static_cast<T&&>(value);
}

// The owner-alive check, then, when ownership is taken, ValueError for an element of another document
// or one that already has an owner.
void check_ownership(const sysml::Element& owner, bool take_ownership, const sysml::Element& element);

// Raises TypeError "Unexpected {what} type {kind}, expected one of {admitted}" with ", including their
// subtypes" when `subtypes` and ": {detail}" when `detail` is not empty.
[[noreturn]] void raise_unexpected_type(sysml::Types kind, std::span<const sysml::Types> admitted,
                                        std::string_view what, bool subtypes, std::string_view detail = {});

// The message of `raise_unexpected_type`.
std::string unexpected_type_message(sysml::Types kind, std::span<const sysml::Types> admitted,
                                    std::string_view what, bool subtypes, std::string_view detail);

}  // namespace norvex::py

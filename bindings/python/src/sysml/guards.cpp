// Edit guards and the kind-mismatch TypeError shared by every Python edit of the model.
#include "sysml/guards.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>

#include "sysml.model/types/element.hpp"
#include "sysml/metaclass_classes.hpp"

namespace norvex::py {

namespace {

nb::handle ast_node_class() {
  // Looked up once; the class lives as long as the module.
  static nb::handle cls = nb::type<AstNode<sysml::SysMLTraits>>();
  return cls;
}

}  // namespace

sysml::Types check_ast_node_type(nb::handle cls) {
  const nb::handle base = ast_node_class();
  if (!PyType_Check(cls.ptr()) || !base.is_valid() || PyObject_IsSubclass(cls.ptr(), base.ptr()) != 1) {
    PyErr_Clear();
    throw nb::type_error("type is not an AstNode");
  }
  return static_cast<sysml::Types>(metaclass_id_of(cls));
}

void check_owner_alive(const sysml::Element& owner) {
  if (!owner.is_alive()) {
    throw std::runtime_error(
        "Invalid owner - must be alive. Add this Element to a model tree before attempting to modify it.");
  }
}

void check_ownership(const sysml::Element& owner, bool take_ownership, const sysml::Element& element) {
  check_owner_alive(owner);
  if (!take_ownership) return;
  if (element.document() != owner.document()) {
    throw nb::value_error("Cannot take ownership of an element from another document!");
  }
  if (element.owning_relationship()) throw nb::value_error("Cannot steal ownership of an element!");
}

std::string unexpected_type_message(sysml::Types kind, std::span<const sysml::Types> admitted,
                                    std::string_view what, bool subtypes, std::string_view detail) {
  std::string message =
      fmt::format("Unexpected {} type {}, expected one of {}", what, kind, fmt::join(admitted, " | "));
  if (subtypes) message += ", including their subtypes";
  if (!detail.empty()) {
    message += ": ";
    message += detail;
  }
  return message;
}

void raise_unexpected_type(sysml::Types kind, std::span<const sysml::Types> admitted, std::string_view what,
                           bool subtypes, std::string_view detail) {
  throw nb::type_error(unexpected_type_message(kind, admitted, what, subtypes, detail).c_str());
}

}  // namespace norvex::py

// Kept apart from the operator tables: the symbols come from the model's interned operator names.
#include <cstdint>
#include <string_view>

#include "sysml.model/operator_names.hpp"

namespace norvex::sysml::vm {

std::string_view operator_symbol(std::uint8_t op) {
  if (op >= operator_count) return "unknown";
  // Each name is a function-local static of the model, so the view stays valid.
  return operator_name(static_cast<Operator>(op)).view();
}

}  // namespace norvex::sysml::vm

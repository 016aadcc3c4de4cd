#pragma once
// Qualified names of standard-library elements as static lists of name segments, and the sets of
// metaclasses that a lookup accepts for the element it finds.

#include <span>
#include <string_view>

#include "sysml.model/metaclass.hpp"

namespace norvex::sysml::stdlib {

// Segments outermost first, each the element's name as stored in the model (operator functions are
// named "==", "..", "if" and so on, without quotes). Views into static tables.
using NameSegments = std::span<const std::string_view>;

// A set of metaclasses as a 175-character kind mask.
struct AcceptedKinds {
  const char* mask;

  bool admits(Types kind) const noexcept { return mask_admits(mask, kind); }
};

}  // namespace norvex::sysml::stdlib

#pragma once

// What the test-only property rows (tests/data/properties/rows.json) call besides the model, and the
// casters their values need.

#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>

#include <optional>
#include <string>

namespace norvex::sysml {
class Element;
}

namespace norvex::py::testing_rows {

// The element's declared name, upper-cased when `upper`, followed by `suffix` when given; None without a
// name.
std::optional<std::string> renamed(const sysml::Element& element, bool upper,
                                   std::optional<std::string> suffix);

}  // namespace norvex::py::testing_rows

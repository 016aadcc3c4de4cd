#pragma once
// The KerML/SysML formatter: `make_formatter` gives the `BasicFormatter` that prints nodes through the
// model printer, and `format_children_of` tells which children of an element can be formatted on their own
// (a table over the metaclass id, generated from the `format_children` column of the model's catalogue).

#include <cstdint>
#include <memory>
#include <optional>

#include "basic_ide/features/formatting/formatter.hpp"
#include "sysml.printer/model_printer.hpp"

namespace norvex::sysml::ide {

// Group 0: an element's child relationships (a namespace) or the elements of its body (a relationship);
// group 1: the result expression printed after them; nothing past those, and nothing at all for
// annotating elements and expressions. An owning membership stands for its owned member.
std::optional<::norvex::ide::ChildGroup> format_children_of(const Element& node, std::uint32_t group);

// A formatter of the mode's language, printing with the settings' options.
std::unique_ptr<::norvex::ide::BasicFormatter> make_formatter(PrintMode mode,
                                                              const FormatterSettings& settings);

}  // namespace norvex::sysml::ide

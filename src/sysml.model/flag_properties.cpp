#include "sysml.model/flag_properties.hpp"

namespace norvex::sysml {

bool is_standard(const Element& library_package) noexcept { return library_package.flag(flags::standard); }
void set_is_standard(Element& library_package, bool value) noexcept {
  library_package.set_flag(flags::standard, value);
}
bool is_implied_relationship(const Element& element) noexcept { return element.flag(flags::implied); }
void set_is_implied_relationship(Element& element, bool value) noexcept {
  element.set_flag(flags::implied, value);
}
bool is_negated(const Element& assert_constraint) noexcept { return assert_constraint.flag(flags::negated); }
void set_is_negated(Element& assert_constraint, bool value) noexcept {
  assert_constraint.set_flag(flags::negated, value);
}

std::optional<PortionKind> portion_kind(const Element& occurrence) noexcept {
  if (!occurrence.flag(flags::portion_kind_present)) return std::nullopt;
  return static_cast<PortionKind>(occurrence.field(flags::portion_kind_value));
}

// Clearing the kind writes back the value a new element has, so a cleared occurrence reads like a new one.
void set_portion_kind(Element& occurrence, std::optional<PortionKind> kind) noexcept {
  occurrence.set_flag(flags::portion_kind_present, kind.has_value());
  occurrence.set_field(flags::portion_kind_value,
                       kind ? static_cast<std::uint8_t>(*kind) : flags::portion_kind_value_snapshot);
}

bool is_parallel(const Element& state) noexcept { return state.flag(flags::parallel); }
void set_is_parallel(Element& state, bool value) noexcept { state.set_flag(flags::parallel, value); }

}  // namespace norvex::sysml

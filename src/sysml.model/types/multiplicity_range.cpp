#include "sysml.model/types/multiplicity_range.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/types/flag_layout.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

bool MultiplicityRange::has_cached_bounds() const noexcept {
  return (flag_byte(6) & flags::cached_bounds) != 0;
}

std::optional<std::int64_t> MultiplicityRange::cached_upper_bound() const noexcept {
  if (!has_cached_bounds() || cached_upper_bound_ == infinity) return std::nullopt;
  return cached_upper_bound_;
}

void MultiplicityRange::set_cached_bounds(std::int64_t lower, std::int64_t upper) noexcept {
  cached_lower_bound_ = lower;
  cached_upper_bound_ = upper;
  set_flag_bits(6, flags::cached_bounds, flags::cached_bounds);
}

void MultiplicityRange::clear_cached_bounds() noexcept {
  cached_lower_bound_ = 0;
  cached_upper_bound_ = infinity;
  set_flag_bits(6, flags::cached_bounds, 0);
}

VisitAction MultiplicityRange::visit_owned_c(ChildrenVisitor& visitor) const {
  if (visit_one(visitor, bounds_expression_member_) == VisitAction::Stop) return VisitAction::Stop;
  return Multiplicity::visit_owned_c(visitor);
}

void MultiplicityRange::reset() {
  bounds_expression_member_ = nullptr;
  Multiplicity::reset();
}

}  // namespace norvex::sysml

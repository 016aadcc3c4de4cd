#include "sysml.model/types/multiplicity_range.hpp"

namespace norvex::sysml {

bool MultiplicityRange::has_cached_bounds() const noexcept { return flag(flags::cached_bounds); }

std::optional<std::int64_t> MultiplicityRange::cached_upper_bound() const noexcept {
  if (!has_cached_bounds() || cached_upper_bound_ == infinity) return std::nullopt;
  return cached_upper_bound_;
}

void MultiplicityRange::set_cached_bounds(std::int64_t lower, std::int64_t upper) noexcept {
  cached_lower_bound_ = lower;
  cached_upper_bound_ = upper;
  set_flag(flags::cached_bounds, true);
}

void MultiplicityRange::clear_cached_bounds() noexcept {
  cached_lower_bound_ = 0;
  cached_upper_bound_ = infinity;
  set_flag(flags::cached_bounds, false);
}

}  // namespace norvex::sysml

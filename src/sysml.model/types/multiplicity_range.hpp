#pragma once
// MultiplicityRange keeps the membership of its bounds expression in a dedicated member slot (from the
// catalogue) and the bounds computed from it. The cached bounds mean something only while
// `has_cached_bounds`; the largest upper bound stands for infinity ("*").

#include <cstdint>
#include <limits>
#include <optional>

#include "sysml.model/generated/class/multiplicity.hpp"
#include "sysml.model/member_accessor.hpp"

namespace norvex::sysml {

class MultiplicityRange : public Multiplicity {
 public:
  static constexpr std::int64_t infinity = std::numeric_limits<std::int64_t>::max();

  using Multiplicity::Multiplicity;

  bool has_cached_bounds() const noexcept;
  std::int64_t cached_lower_bound() const noexcept { return cached_lower_bound_; }
  // The cached upper bound; none while the bounds are not computed or the range is unbounded.
  std::optional<std::int64_t> cached_upper_bound() const noexcept;
  void set_cached_bounds(std::int64_t lower, std::int64_t upper) noexcept;
  void clear_cached_bounds() noexcept;

 private:
  std::int64_t cached_lower_bound_ = 0;
  std::int64_t cached_upper_bound_ = infinity;

#include "sysml.model/generated/members/multiplicity_range.inc"
};

}  // namespace norvex::sysml

#pragma once
// MultiplicityRange keeps the membership of its bounds expression in a dedicated member slot and the
// bounds computed from it. The cached bounds mean something only while `has_cached_bounds`; the
// largest upper bound stands for infinity ("*").

#include <cstdint>
#include <limits>
#include <optional>

#include "sysml.model/generated/class/multiplicity.hpp"

namespace norvex::sysml {

class MultiplicityRange : public Multiplicity {
 public:
  static constexpr std::int64_t infinity = std::numeric_limits<std::int64_t>::max();

  using Multiplicity::Multiplicity;

  Relationship* bounds_expression_member() const noexcept { return bounds_expression_member_; }
  void set_bounds_expression_member(Relationship* membership) noexcept {
    bounds_expression_member_ = membership;
  }

  bool has_cached_bounds() const noexcept;
  std::int64_t cached_lower_bound() const noexcept { return cached_lower_bound_; }
  // The cached upper bound; none while the bounds are not computed or the range is unbounded.
  std::optional<std::int64_t> cached_upper_bound() const noexcept;
  void set_cached_bounds(std::int64_t lower, std::int64_t upper) noexcept;
  void clear_cached_bounds() noexcept;

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

  // The member slots, for the member accessors that read and replace them.
  Relationship** bounds_expression_slot() noexcept { return &bounds_expression_member_; }
  Relationship* const* bounds_expression_slot() const noexcept { return &bounds_expression_member_; }

 private:
  Relationship* bounds_expression_member_ = nullptr;
  std::int64_t cached_lower_bound_ = 0;
  std::int64_t cached_upper_bound_ = infinity;
};

}  // namespace norvex::sysml

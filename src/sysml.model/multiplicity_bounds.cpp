#include "sysml.model/multiplicity_bounds.hpp"

#include <limits>

namespace norvex::sysml {
namespace {

// Saturating steps, so that the extreme bounds print without overflow.
std::int64_t plus_one(std::int64_t v) noexcept {
  return v == std::numeric_limits<std::int64_t>::max() ? v : v + 1;
}
std::int64_t minus_one(std::int64_t v) noexcept {
  return v == std::numeric_limits<std::int64_t>::min() ? v : v - 1;
}

}  // namespace

std::string MultiplicityBounds::to_string() const {
  if (!upper_) return fmt::format("[{}..*]", lower_);
  if (*upper_ == plus_one(lower_)) return fmt::format("[{}]", lower_);
  return fmt::format("[{}..{}]", lower_, minus_one(*upper_));
}

}  // namespace norvex::sysml

fmt::format_context::iterator fmt::formatter<norvex::sysml::MultiplicityBounds>::format(
    const norvex::sysml::MultiplicityBounds& bounds, fmt::format_context& ctx) const {
  return fmt::formatter<fmt::string_view>::format(bounds.to_string(), ctx);
}

#pragma once
// The integer bounds of a multiplicity or range: the half-open interval [lower, upper), where an
// absent upper bound means unbounded (0..1 is {0, 2}, 1..* is {1, none}).

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace norvex::sysml {

class MultiplicityBounds {
 public:
  constexpr MultiplicityBounds(std::int64_t lower, std::optional<std::int64_t> upper) noexcept
      : lower_{lower}, upper_{upper} {}
  constexpr explicit MultiplicityBounds(std::optional<std::int64_t> upper) noexcept : upper_{upper} {}

  constexpr std::int64_t lower() const noexcept { return lower_; }
  // The exclusive upper bound as given, even when it lies below `lower` (a range written backwards);
  // absent when unbounded.
  constexpr std::optional<std::int64_t> upper() const noexcept { return upper_; }
  // The stored upper bound, raised to `lower` when it lies below it.
  constexpr std::optional<std::int64_t> upper_or_lower() const noexcept {
    if (upper_ && *upper_ < lower_) return lower_;
    return upper_;
  }
  // The number of values in the interval, saturated at the largest 64-bit integer (INT64_MIN to 10
  // holds more); absent when unbounded. The difference is taken unsigned, where it cannot overflow.
  constexpr std::optional<std::int64_t> span() const noexcept {
    if (!upper_) return std::nullopt;
    if (*upper_ <= lower_) return 0;
    auto count = static_cast<std::uint64_t>(*upper_) - static_cast<std::uint64_t>(lower_);
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(count < largest ? count : largest);
  }
  constexpr bool is_empty() const noexcept { return upper_ && lower_ >= *upper_; }

  friend constexpr bool operator==(const MultiplicityBounds&, const MultiplicityBounds&) = default;

  // "[n]" for one value, "[l..u]" with the inclusive upper bound, "[l..*]" when unbounded.
  std::string to_string() const;

 private:
  std::int64_t lower_ = 0;
  std::optional<std::int64_t> upper_;
};

}  // namespace norvex::sysml

template <>
struct fmt::formatter<norvex::sysml::MultiplicityBounds> : fmt::formatter<fmt::string_view> {
  fmt::format_context::iterator format(const norvex::sysml::MultiplicityBounds& bounds,
                                       fmt::format_context& ctx) const;
};

#pragma once
// Conversions between the interpreter's numbers that never reach undefined behaviour: a double is
// range-checked before it becomes an integer, and integer arithmetic wraps in unsigned 64 bits.

#include <cmath>
#include <cstdint>
#include <limits>

namespace norvex::sysml::vm::detail {

inline constexpr std::int64_t largest_integer = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t smallest_integer = std::numeric_limits<std::int64_t>::min();

inline double infinity_as_real(bool positive) noexcept {
  return positive ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
}

inline std::int64_t infinity_as_integer(bool positive) noexcept {
  return positive ? largest_integer : smallest_integer;
}

// Whether the double truncates to a 64-bit integer: within [-2^63, 2^63), NaN excluded.
inline bool fits_integer(double value) noexcept {
  return value >= -9223372036854775808.0 && value < 9223372036854775808.0;
}

// Truncation toward zero; NaN, the infinities and values beyond the 64-bit range give the smallest
// integer.
inline std::int64_t truncate_to_integer(double value) noexcept {
  return fits_integer(value) ? static_cast<std::int64_t>(value) : smallest_integer;
}

// Truncation toward zero that saturates at the 64-bit bounds instead (NaN gives the smallest).
inline std::int64_t saturate_to_integer(double value) noexcept {
  if (fits_integer(value)) return static_cast<std::int64_t>(value);
  return value > 0 ? largest_integer : smallest_integer;
}

inline std::int64_t wrapping_add(std::int64_t a, std::int64_t b) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline std::int64_t wrapping_sub(std::int64_t a, std::int64_t b) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
inline std::int64_t wrapping_mul(std::int64_t a, std::int64_t b) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

// Plus one that stops at the largest integer (the exclusive upper bound of `a..largest`).
inline std::int64_t saturating_increment(std::int64_t a) noexcept { return a == largest_integer ? a : a + 1; }
inline std::int64_t saturating_decrement(std::int64_t a) noexcept {
  return a == smallest_integer ? a : a - 1;
}

}  // namespace norvex::sysml::vm::detail

#include "core/number_parsing.hpp"

#include <array>
#include <limits>
#include <system_error>

namespace norvex {
namespace {

constexpr std::string_view empty_string = "empty string";
constexpr std::string_view invalid_argument = "invalid argument";
constexpr std::string_view not_consumed = "did not consume full string";
constexpr std::string_view double_failed = "failed to parse string as double";

constexpr std::uint8_t no_digit = 255;

constexpr std::array<std::uint8_t, 256> digit_values = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(no_digit);
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
  return table;
}();

std::uint8_t digit(char c) noexcept { return digit_values[static_cast<unsigned char>(c)]; }

// The value of a decimal number whose magnitude lies beyond a double, given the text that the
// conversion matched: the infinity of its sign when it is too large, a zero of its sign when it is too
// small. The conversion leaves no value to tell the two apart; the decimal exponent of the first
// significant digit does, since it is at least 308 for the one and at most -324 for the other.
double beyond_range(std::string_view text) noexcept {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::int64_t integer_digits = 0;
  std::int64_t fraction_digits = 0;
  std::int64_t significant = -1;  // index of the first non-zero digit among all the digits
  bool point = false;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !point) {
      point = true;
      continue;
    }
    const std::uint8_t d = digit(text[i]);
    if (d == no_digit) break;
    if (d != 0 && significant < 0) significant = integer_digits + fraction_digits;
    ++(point ? fraction_digits : integer_digits);
  }
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool below = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    // Far beyond any double's exponent already; saturating keeps the sum below from overflowing.
    constexpr std::int64_t saturated = std::int64_t{1} << 40;
    for (; i < text.size() && digit(text[i]) != no_digit && exponent < saturated; ++i)
      exponent = exponent * 10 + digit(text[i]);
    if (below) exponent = -exponent;
  }
  const bool too_large = significant >= 0 && integer_digits - 1 - significant + exponent > 0;
  const double magnitude = too_large ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

// Accumulates the digits from `pos`: the first `unchecked` without overflow test, every further one
// only when value * 10 + digit stays within `limit`; a digit that would not is consumed and marks
// the result out of range.
struct Digits {
  std::uint64_t value = 0;
  std::size_t end = 0;
  bool out_of_range = false;
};

Digits accumulate(std::string_view text, std::size_t pos, std::size_t unchecked,
                  std::uint64_t limit) noexcept {
  Digits d;
  std::size_t count = 0;
  const std::uint64_t limit_tens = limit / 10;
  const std::uint64_t limit_digit = limit % 10;
  for (; pos < text.size(); ++pos, ++count) {
    std::uint8_t v = digit(text[pos]);
    if (v == no_digit) break;
    if (count >= unchecked && (d.value > limit_tens || (d.value == limit_tens && v > limit_digit))) {
      d.out_of_range = true;
      continue;
    }
    d.value = d.value * 10 + v;
  }
  d.end = pos;
  return d;
}

}  // namespace

ParsedValue<std::uint64_t> parse_as_u64(std::string_view text) noexcept {
  if (text.empty()) return std::unexpected(empty_string);
  if (digit(text.front()) == no_digit) return std::unexpected(invalid_argument);
  auto d = accumulate(text, 0, 19, std::numeric_limits<std::uint64_t>::max());
  if (d.out_of_range) return Parsed<std::uint64_t>{std::numeric_limits<std::uint64_t>::max(), true};
  if (d.end != text.size()) return std::unexpected(not_consumed);
  return Parsed<std::uint64_t>{d.value};
}

ParsedValue<std::int64_t> parse_as_i64(std::string_view text) noexcept {
  if (text.empty()) return std::unexpected(empty_string);
  bool negative = text.front() == '-';
  std::size_t pos = negative ? 1 : 0;
  if (pos >= text.size() || digit(text[pos]) == no_digit) return std::unexpected(invalid_argument);
  // The magnitude of the smallest value is one more than the largest.
  const std::uint64_t limit = std::uint64_t{std::numeric_limits<std::int64_t>::max()} + (negative ? 1 : 0);
  auto d = accumulate(text, pos, 18, limit);
  if (d.out_of_range)
    return Parsed<std::int64_t>{
        negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max(), true};
  if (d.end != text.size()) return std::unexpected(not_consumed);
  // Negating in unsigned arithmetic keeps the smallest value exact.
  return Parsed<std::int64_t>{static_cast<std::int64_t>(negative ? 0 - d.value : d.value)};
}

ParsedValue<double> parse_as_double(std::string_view text, std::chars_format format) noexcept {
  if (text.empty()) return std::unexpected(empty_string);
  double value = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
  if (error == std::errc::invalid_argument) return std::unexpected(invalid_argument);
  if (error == std::errc::result_out_of_range)
    return Parsed<double>{
        beyond_range(std::string_view(text.data(), static_cast<std::size_t>(end - text.data()))), true};
  if (error != std::errc{}) return std::unexpected(double_failed);
  if (end != text.data() + text.size()) return std::unexpected(not_consumed);
  return Parsed<double>{value};
}

ParsedValue<bool> parse_as_bool(std::string_view text, BooleanCase letter_case) noexcept {
  struct Spelling {
    std::string_view yes, no, error;
  };
  static constexpr std::array<Spelling, 4> spellings{{
      {"true", "false", "failed to parse string as lower case boolean"},
      {"TRUE", "FALSE", "failed to parse string as upper case boolean"},
      {"True", "False", "failed to parse string as title case boolean"},
      {"true", "false", "failed to parse string as any case boolean"},
  }};
  const auto& s = spellings[static_cast<std::size_t>(letter_case) & 3];
  if (text.size() != 4 && text.size() != 5) return std::unexpected(s.error);
  auto equal = [&](std::string_view expected) {
    if (text.size() != expected.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (letter_case == BooleanCase::any && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != expected[i]) return false;
    }
    return true;
  };
  if (equal(s.yes)) return Parsed<bool>{true};
  if (equal(s.no)) return Parsed<bool>{false};
  return std::unexpected(s.error);
}

}  // namespace norvex

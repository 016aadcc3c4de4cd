#pragma once
// Strict parsers of number and boolean literals: the whole text must be the literal, nothing is
// skipped, nothing throws. A number beyond the type's range is a success, clamped, with the
// `truncated` flag set; every other problem is one of a few fixed error texts. The model builder
// reads literal tokens with them and the interpreter reads texts with them.

#include <charconv>
#include <cstdint>
#include <expected>
#include <string_view>

namespace norvex {

template <class T>
struct Parsed {
  T value;
  // The text denoted a number outside the type's range; `value` is the clamped one.
  bool truncated = false;
};

// The value, or one of the static error texts "empty string", "invalid argument", "did not consume
// full string", "failed to parse string as double" and the boolean texts of `BooleanCase`.
template <class T>
using ParsedValue = std::expected<Parsed<T>, std::string_view>;

// Decimal digits only: no sign, no blank.
ParsedValue<std::uint64_t> parse_as_u64(std::string_view text) noexcept;
// An optional '-' then decimal digits; "-9223372036854775808" is exact.
ParsedValue<std::int64_t> parse_as_i64(std::string_view text) noexcept;
// The forms of std::from_chars in `format` (an optional '-', digits, point and exponent, "inf",
// "nan"): no '+', no blank. A number beyond the range of a double is a truncated success whose value is
// the infinity of its sign when it is too large and a zero of its sign when it is too small.
ParsedValue<double> parse_as_double(std::string_view text, std::chars_format format) noexcept;

// Which spellings of true and false `parse_as_bool` takes.
enum class BooleanCase : std::uint8_t { lower = 0, upper = 1, title = 2, any = 3 };
ParsedValue<bool> parse_as_bool(std::string_view text, BooleanCase letter_case) noexcept;

}  // namespace norvex

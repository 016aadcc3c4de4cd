#include "core/number_parsing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace norvex {
namespace {

constexpr auto i64_max = std::numeric_limits<std::int64_t>::max();
constexpr auto i64_min = std::numeric_limits<std::int64_t>::min();
constexpr auto u64_max = std::numeric_limits<std::uint64_t>::max();

template <class T>
struct Case {
  std::string_view text;
  T value;
  bool truncated;
  std::string_view error;  // empty for a success
};

template <class T, class Parse>
void check(const Case<T>& c, Parse parse) {
  auto result = parse(c.text);
  if (!c.error.empty()) {
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error(), c.error) << c.text;
    return;
  }
  ASSERT_TRUE(result.has_value()) << c.text << ": " << result.error();
  EXPECT_EQ(result->value, c.value) << c.text;
  EXPECT_EQ(result->truncated, c.truncated) << c.text;
}

TEST(NumberParsingTest, Unsigned) {
  const Case<std::uint64_t> cases[] = {
      {"0", 0, false, ""},
      {"007", 7, false, ""},
      {"18446744073709551615", u64_max, false, ""},
      {"18446744073709551616", u64_max, true, ""},
      {"99999999999999999999x", u64_max, true, ""},  // out of range wins over the trailing letter
      {"1844674407370955161999", u64_max, true, ""},
      {"", 0, false, "empty string"},
      {" 1", 0, false, "invalid argument"},
      {"+1", 0, false, "invalid argument"},
      {"-1", 0, false, "invalid argument"},
      {"12a", 0, false, "did not consume full string"},
      {"1 ", 0, false, "did not consume full string"},
  };
  for (const auto& c : cases) check(c, parse_as_u64);
}

TEST(NumberParsingTest, Signed) {
  const Case<std::int64_t> cases[] = {
      {"-12", -12, false, ""},
      {"-0", 0, false, ""},
      {"9223372036854775807", i64_max, false, ""},
      {"-9223372036854775808", i64_min, false, ""},
      {"9223372036854775808", i64_max, true, ""},
      {"-9223372036854775809", i64_min, true, ""},
      {"99999999999999999999", i64_max, true, ""},
      {"", 0, false, "empty string"},
      {"-", 0, false, "invalid argument"},
      {"-a", 0, false, "invalid argument"},
      {"+5", 0, false, "invalid argument"},
      {" 5", 0, false, "invalid argument"},
      {"5.0", 0, false, "did not consume full string"},
  };
  for (const auto& c : cases) check(c, parse_as_i64);
}

TEST(NumberParsingTest, Double) {
  auto parse = [](std::string_view text) { return parse_as_double(text, std::chars_format::general); };
  const Case<double> cases[] = {
      {"2.5", 2.5, false, ""},
      {"-1e3", -1000.0, false, ""},
      {"1e3", 1000.0, false, ""},
      {".5", 0.5, false, ""},
      {"INF", std::numeric_limits<double>::infinity(), false, ""},
      {"-infinity", -std::numeric_limits<double>::infinity(), false, ""},
      {"", 0, false, "empty string"},
      {"+1", 0, false, "invalid argument"},
      {" 1", 0, false, "invalid argument"},
      {"abc", 0, false, "invalid argument"},
      {"2.5 ", 0, false, "did not consume full string"},
      {"1.5x", 0, false, "did not consume full string"},
  };
  for (const auto& c : cases) check(c, parse);
  auto nan = parse("nan");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(nan->value));
  // Beyond the range of a double: the infinity of the sign when too large, a zero of the sign when too
  // small, each a truncated success.
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<std::string_view, double> beyond[] = {
      {"1e400", inf},       {"-1e400", -inf},     {"123456789e305", inf},
      {"0.001e312", inf},   {"1e-400", 0.0},      {"-1e-400", -0.0},
      {"0.0001e-321", 0.0}, {"100000e-330", 0.0}, {"1e99999999999999999999", inf},
  };
  for (const auto& [text, value] : beyond) {
    auto parsed = parse(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_TRUE(parsed->truncated) << text;
    EXPECT_EQ(parsed->value, value) << text;
    EXPECT_EQ(std::signbit(parsed->value), std::signbit(value)) << text;
  }
}

TEST(NumberParsingTest, Boolean) {
  struct BoolCase {
    std::string_view text;
    BooleanCase letter_case;
    std::optional<bool> value;
  };
  const BoolCase cases[] = {
      {"true", BooleanCase::lower, true},   {"false", BooleanCase::lower, false},
      {"True", BooleanCase::lower, {}},     {"TRUE", BooleanCase::upper, true},
      {"False", BooleanCase::title, false}, {"tRuE", BooleanCase::any, true},
      {"fAlSe", BooleanCase::any, false},   {"truex", BooleanCase::any, {}},
      {"", BooleanCase::lower, {}},
  };
  for (const auto& c : cases) {
    auto result = parse_as_bool(c.text, c.letter_case);
    ASSERT_EQ(result.has_value(), c.value.has_value()) << c.text;
    if (c.value) EXPECT_EQ(result->value, *c.value) << c.text;
  }
  EXPECT_EQ(parse_as_bool("True", BooleanCase::lower).error(),
            "failed to parse string as lower case boolean");
  EXPECT_EQ(parse_as_bool("x", BooleanCase::upper).error(), "failed to parse string as upper case boolean");
  EXPECT_EQ(parse_as_bool("x", BooleanCase::title).error(), "failed to parse string as title case boolean");
  EXPECT_EQ(parse_as_bool("x", BooleanCase::any).error(), "failed to parse string as any case boolean");
}

}  // namespace
}  // namespace norvex

// The value texts of the JSON model format: string escapes, reals and the plain-text test.

#include "sysml.serde/json_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace norvex::sysml::serde {
namespace {

std::string json_string(std::string_view text) {
  fmt::memory_buffer out;
  write_json_string(out, text);
  return fmt::to_string(out);
}

std::string real(double value) {
  fmt::memory_buffer out;
  write_json_real(out, value);
  return fmt::to_string(out);
}

struct EscapeCase {
  std::string_view input;
  std::string_view json;
};

TEST(JsonString, EscapesWhatIsNotPrintableAndCopiesTheRest) {
  using namespace std::string_view_literals;
  const EscapeCase cases[] = {
      {"", R"("")"},
      {"plain / 'quoted' text", R"("plain / 'quoted' text")"},
      {"Demo \"A\"\tok", R"("Demo \"A\"\tok")"},
      {"back\\slash", R"("back\\slash")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"\0"sv, R"("\u0000")"},
      {"\x1f\x7f", R"("\u001f\u007f")"},
      // No-break space, soft hyphen, line separator, private use, byte order mark.
      {"\u00a0\u00ad\u2028\ue000\ufeff", R"("\u00a0\u00ad\u2028\ue000\ufeff")"},
      // A C1 control, encoded in two bytes.
      {"\xc2\x85", R"("\u0085")"},
      // Printable non-ASCII stays as UTF-8: é, CJK, an emoji, and U+1F6DC, new in Unicode 15.0.
      {"\u00e9\u4e00\U0001f600\U0001f6dc", "\"\u00e9\u4e00\U0001f600\U0001f6dc\""},
      // Escaped code points above U+FFFF become surrogate pairs.
      {"\U0010fffd", R"("\udbff\udffd")"},
      {"\U000e0001", R"("\udb40\udc01")"},
      // Malformed bytes one by one: a lone byte, an encoded surrogate, an overlong form, a truncated sequence
      // followed by ASCII, a stray continuation byte, a value above U+10FFFF.
      {"\xff", R"("\u00ff")"},
      {"\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},
      {"\xc0\xaf", R"("\u00c0\u00af")"},
      {"\xe2\x82x", R"("\u00e2\u0082x")"},
      {"a\x80z", R"("a\u0080z")"},
      {"\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.input), c.json) << c.json;
}

TEST(JsonReal, ShortestRoundTripText) {
  struct Case {
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {1.0, "1"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {100.0, "100"},
      {1e15, "1000000000000000"},
      {1e16, "1e+16"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e300, "1.5e+300"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& c : cases) EXPECT_EQ(real(c.value), c.text) << c.text;
}

TEST(JsonText, PlainTextIsPrintableAsciiWithoutQuoteOrBackslash) {
  EXPECT_TRUE(is_plain_json_text("../lib/units.sysml?v=1#x"));
  EXPECT_TRUE(is_plain_json_text(""));
  for (std::string_view text : {"a\"b", "a\\b", "a\nb", "\x7f", "\xc3\xa9"})
    EXPECT_FALSE(is_plain_json_text(text)) << text;
}

}  // namespace
}  // namespace norvex::sysml::serde

#include "core/text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/detail/width_table.hpp"

namespace norvex {
namespace {

struct TrimCase {
  std::string_view input;
  std::string_view left;
  std::string_view right;
  std::string_view both;
};

TEST(Trim, RemovesExactlyTheSixWhitespaceCharacters) {
  const TrimCase cases[] = {
      {" \t a b \n", "a b \n", " \t a b", "a b"},
      {std::string_view("\0 x", 3), std::string_view("\0 x", 3), std::string_view("\0 x", 3),
       std::string_view("\0 x", 3)},
      {"\f\v\rx\r\v\f", "x\r\v\f", "\f\v\rx", "x"},
      {"", "", "", ""},
      {" \t\n", "", "", ""},
      // U+00A0 (no-break space) is not whitespace.
      {"\xC2\xA0x ", "\xC2\xA0x ", "\xC2\xA0x", "\xC2\xA0x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    EXPECT_EQ(trim_left(c.input), c.left);
    EXPECT_EQ(trim_right(c.input), c.right);
    EXPECT_EQ(trim(c.input), c.both);
  }
}

TEST(Trim, WhitespaceOnlyLeftTrimIsEmptyViewAtTheEnd) {
  std::string_view text = "   ";
  auto trimmed = trim_left(text);
  EXPECT_TRUE(trimmed.empty());
  EXPECT_EQ(trimmed.data(), text.data() + text.size());
}

TEST(ReplaceAll, ReplacesLeftToRightWithoutRescanningInsertedText) {
  struct Case {
    std::string_view text, from, to, expected;
  };
  const Case cases[] = {
      {"aaa", "a", "aa", "aaaaaa"}, {"aaa", "aa", "b", "ba"}, {"abc", "", "x", "abc"},
      {"abcabc", "bc", "", "aa"},   {"x", "xyz", "q", "x"},   {"a.b.c", ".", "::", "a::b::c"},
      {"", "a", "b", ""},
  };
  for (const auto& c : cases) {
    std::string text(c.text);
    replace_all(text, c.from, c.to);
    EXPECT_EQ(text, c.expected) << c.text << " / " << c.from << " -> " << c.to;

    std::pmr::string pmr_text(c.text);
    replace_all(pmr_text, c.from, c.to);
    EXPECT_EQ(pmr_text, c.expected);
  }
}

TEST(CommonPrefixLength, CountsEqualLeadingBytes) {
  EXPECT_EQ(common_prefix_length("abcdef", "abcxyz"), 3u);
  EXPECT_EQ(common_prefix_length("abc", "abcdef"), 3u);
  EXPECT_EQ(common_prefix_length("abcdef", "ab"), 2u);
  EXPECT_EQ(common_prefix_length("", "abc"), 0u);
  EXPECT_EQ(common_prefix_length("x", "y"), 0u);
}

TEST(CodePointWidth, ClassesAndFastPaths) {
  struct Case {
    char32_t cp;
    int width;
  };
  const Case cases[] = {
      {U'a', 1},    {0x20, 1},    {0x7E, 1},    {0x00, 0},     {0x1F, 0},    {0x7F, 0},    {0x9F, 0},
      {0xAD, 0},    {0x200B, 0},  {0x2028, 0},  {0xFEFF, 0},   {0xE0001, 0}, {0xD800, 0},  {0x0301, 0},
      {0x0300, 0},  {0x036F, 0},  {0x0489, 0},  {0xE0100, 0},  {0xFDD0, 0},  {0xFFFE, 0},  {0x10FFFF, 0},
      {0x1FFFE, 0}, {0xE000, 1},  {0xF0000, 1}, {0x10FFFD, 1}, {0x00A1, 1},  {0xFFFD, 1},  {0x2592, 1},
      {0x1100, 2},  {0x115F, 2},  {0x231A, 2},  {0x2329, 2},   {0x3000, 2},  {0x4E00, 2},  {0xAC00, 2},
      {0xFF01, 2},  {0x1F600, 2}, {0x20000, 2}, {0x2FFFD, 2},  {0x3FFFD, 2}, {0x1F6E1, 2}, {0x2139, 2},
      {0x0100, 1},  {0x0410, 1},  {0x1160, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(code_point_width(c.cp), c.width) << std::hex << static_cast<std::uint32_t>(c.cp);
  }
}

TEST(Printable, CategoriesThatShowAsThemselves) {
  struct Case {
    char32_t cp;
    bool printable;
  };
  const Case cases[] = {
      {U' ', true},     {U'~', true},     {U'a', true},      {0x00, false},     {0x1F, false},
      {0x7F, false},    {0x85, false},    {0xA0, false},     {0xAD, false},     {0xE9, true},
      {0x2028, false},  {0x2029, false},  {0x3000, false},   {0x200B, false},   {0xFEFF, false},
      {0xD800, false},  {0xDFFF, false},  {0xE000, false},   {0xF8FF, false},   {0xFFFD, true},
      {0xFFFE, false},  {0x0378, false},  {0x1F600, true},   {0x1F6DC, true},   {0x4E00, true},
      {0x2FFFF, false}, {0xE0001, false}, {0x10FFFD, false}, {0x10FFFF, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_printable(c.cp), c.printable) << std::hex << static_cast<std::uint32_t>(c.cp);
  }
  // Past the last code point nothing is printable.
  EXPECT_FALSE(is_printable(0x110000));
}

TEST(WidthTable, RangesAreSortedAndDisjoint) {
  const auto& ranges = detail::width_ranges;
  for (std::size_t i = 0; i < detail::width_range_count; ++i) {
    EXPECT_LE(ranges[i].first, ranges[i].last) << i;
    if (i > 0) {
      EXPECT_LT(ranges[i - 1].last, ranges[i].first) << i;
    }
  }
}

TEST(GraphemeWidth, OneCluster) {
  struct Case {
    std::string_view cluster;
    int width;
  };
  const Case cases[] = {
      {"", 0},
      {"a", 1},
      {"\xE4\xB8\x80", 2},              // U+4E00
      {"\xCC\x81", 0},                  // U+0301 alone
      {"e\xCC\x81", 1},                 // e + U+0301
      {"a\xE2\x80\x8D", 2},             // a + ZWJ
      {"\xE2\x98\x80\xEF\xB8\x8F", 2},  // U+2600 + VS16
      {"\xC2\xA1", 1},                  // ambiguous
      {"\xEE\x80\x80", 1},              // private use
      {"\xEF\xBF\xBE", 0},              // noncharacter U+FFFE
      {"\xFF", 1},                      // ill-formed, U+FFFD
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grapheme_width(c.cluster), c.width) << testing::PrintToString(std::string(c.cluster));
  }
}

TEST(TextWidth, SumsClusterWidths) {
  struct Case {
    std::string_view text;
    std::size_t width;
  };
  const Case cases[] = {
      {"", 0},
      {"hello, world", 12},
      {"\xE4\xB8\x80\xE4\xBA\x8C", 4},  // two ideographs
      {"e\xCC\x81", 1},                 // e + combining acute
      // Family: man ZWJ woman ZWJ girl.
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 2},
      {"\xFF", 1},
      {"\xFF\xFE", 2},  // two stray bytes, two clusters
      {"\xC2\xA1", 1},
      {"a\tb", 2},                              // a tab has no width
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 2},  // one flag (two indicators)
      {"x\xE4\xB8\x80y", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_width(c.text), c.width) << testing::PrintToString(std::string(c.text));
  }
}

TEST(Utf8, DecodesMaximalIllFormedSubpartsAsReplacementCharacters) {
  struct Case {
    std::string_view text;
    std::u32string expected;
  };
  const Case cases[] = {
      {"a\xC3\xA9", U"a\u00E9"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xE2\x82", U"\uFFFD"},  // truncated sequence: one subpart
      {"\xE2\x82x", U"\uFFFDx"},
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong lead is never valid
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80\xBF", U"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    std::u32string decoded;
    for (std::size_t pos = 0; pos < c.text.size();) {
      decoded += detail::decode_utf8(c.text, pos);
    }
    EXPECT_EQ(decoded, c.expected) << testing::PrintToString(std::string(c.text));
  }
}

TEST(Utf8, EncodesAndReplacesInvalidCodePoints) {
  std::string out;
  for (char32_t cp :
       {U'a', char32_t{0xE9}, char32_t{0x4E00}, char32_t{0x1F600}, char32_t{0xD800}, char32_t{0x110000}}) {
    detail::append_utf8(out, cp);
  }
  EXPECT_EQ(out, "a\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, EscapesOnlyTheBytesOfIllFormedSequences) {
  struct Case {
    std::string_view text;
    std::string_view escaped;
  };
  const Case cases[] = {
      {"plain \xC3\xA9t\xC3\xA9", "plain \xC3\xA9t\xC3\xA9"},
      {"part \xE9t\xE9;", "part \\xe9t\\xe9;"},  // Latin-1
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},          // a real U+FFFD is text
      {"a\xE2\x82", "a\\xe2\\x82"},              // truncated at the end: one subpart
      {"\xE2\x82x\xC0\xAF", "\\xe2\\x82x\\xc0\\xaf"},
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},  // encoded surrogate
      {std::string_view("\0\xFF", 2), std::string_view("\0\\xff", 5)},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string text(c.text);
    escape_invalid_utf8(text);
    EXPECT_EQ(text, c.escaped) << testing::PrintToString(std::string(c.text));
  }
}

}  // namespace
}  // namespace norvex

// The generated display-width table against the ranges that are fixed for it: the classes listed in
// full (non-printing, noncharacter, private use) and the ends of the derived ones.

#include "core/detail/width_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "core/text.hpp"

namespace norvex {
namespace {

using detail::WidthClass;
using detail::WidthRange;

struct Range {
  char32_t first;
  char32_t last;
  friend bool operator==(const Range&, const Range&) = default;
};

void PrintTo(const Range& range, std::ostream* os) {
  *os << std::hex << static_cast<std::uint32_t>(range.first) << "-" << static_cast<std::uint32_t>(range.last);
}

std::vector<Range> ranges_of(WidthClass width_class) {
  std::vector<Range> out;
  for (const WidthRange& range : detail::width_ranges)
    if (range.width_class == width_class) out.push_back({range.first, range.last});
  return out;
}

TEST(WidthTable, ListedClassesHoldExactlyTheirRanges) {
  const std::vector<Range> non_printing = {
      {0x0, 0x1F},        {0x7F, 0x9F},       {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},
      {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},     {0x180E, 0x180E},
      {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xD800, 0xDFFF},
      {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
      {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
  };
  EXPECT_EQ(ranges_of(WidthClass::non_printing), non_printing);

  std::vector<Range> noncharacter = {{0xFDD0, 0xFDEF}};
  for (char32_t plane = 0; plane <= 0x10; ++plane)
    noncharacter.push_back({plane << 16 | 0xFFFE, plane << 16 | 0xFFFF});
  std::sort(noncharacter.begin(), noncharacter.end(), [](Range a, Range b) { return a.first < b.first; });
  EXPECT_EQ(ranges_of(WidthClass::noncharacter), noncharacter);
  EXPECT_EQ(noncharacter.size(), 18u);

  const std::vector<Range> private_use = {{0xE000, 0xF8FF}, {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD}};
  EXPECT_EQ(ranges_of(WidthClass::private_use), private_use);
}

// The first and last ranges of the derived classes, and ranges known to lie between them.
TEST(WidthTable, DerivedClassesStartAndEndWithTheirKnownRanges) {
  struct Case {
    WidthClass width_class;
    std::vector<Range> first;
    std::vector<Range> inside;
    std::vector<Range> last;
  };
  const Case cases[] = {
      {WidthClass::combining,
       {{0x300, 0x36F}, {0x483, 0x489}, {0x591, 0x5BD}},
       {},
       {{0x1E944, 0x1E94A}, {0xE0100, 0xE01EF}}},
      {WidthClass::ambiguous,
       {{0xA1, 0xA1}, {0xA4, 0xA4}, {0xA7, 0xA8}, {0xAA, 0xAA}, {0xAE, 0xAE}, {0xB0, 0xB4}},
       {{0x2010, 0x2010}, {0x2013, 0x2016}, {0x2018, 0x2019}, {0x201C, 0x201D}},
       {}},
      {WidthClass::wide,
       {{0x1100, 0x115F}, {0x2139, 0x2139}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23F3}},
       {},
       {{0x1FAF0, 0x1FAF8}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}}},
  };
  for (const auto& c : cases) {
    const auto ranges = ranges_of(c.width_class);
    ASSERT_GE(ranges.size(), c.first.size() + c.last.size());
    EXPECT_EQ(
        std::vector<Range>(ranges.begin(), ranges.begin() + static_cast<std::ptrdiff_t>(c.first.size())),
        c.first);
    EXPECT_EQ(std::vector<Range>(ranges.end() - static_cast<std::ptrdiff_t>(c.last.size()), ranges.end()),
              c.last);
    for (const Range& range : c.inside)
      EXPECT_NE(std::find(ranges.begin(), ranges.end(), range), ranges.end())
          << testing::PrintToString(range);
  }
}

// The emoji of the media-control range are wide as a whole, those without emoji presentation too.
TEST(WidthTable, MediaControlEmojiAreWide) {
  for (char32_t cp = 0x23E9; cp <= 0x23F3; ++cp)
    EXPECT_EQ(code_point_width(cp), 2) << std::hex << static_cast<std::uint32_t>(cp);
  EXPECT_EQ(code_point_width(0x23E8), 1);
  EXPECT_EQ(code_point_width(0x23F4), 1);
}

}  // namespace
}  // namespace norvex

#include "core/abbreviation_match.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace norvex {
namespace {

struct MatchCase {
  std::string_view word;
  std::string_view name;
  std::size_t max_errors;
  AbbreviationMatch expected;
  int quality;
};

constexpr MatchCase kMatches[] = {
    {"fb", "fooBar", 0, {2, 0, 2}, 2},
    {"fb", "foobar", 0, {2, 0, 2}, 2},
    {"ob", "fooBar", 0, {0, 0, 0}, 0},
    {"ab", "axb", 0, {2, 0, 2}, 2},
    {"PART", "part", 0, {4, 0, 4}, 2},
    {"pzrt", "part", 1, {4, 1, 1}, 1},
    {"pzrt", "part", 0, {1, 0, 1}, 0},
    {"xpart", "part", 1, {5, 1, 0}, 1},
    {"prt", "part", 0, {3, 0, 3}, 2},
    // An empty word is used up by nothing: it filters no name out.
    {"", "part", 1, {0, 0, 0}, 2},
    {"part", "", 1, {0, 0, 0}, 0},
    {"pd", "part_def", 0, {2, 0, 2}, 2},
    {"pd", "part-def", 0, {2, 0, 2}, 2},
    {"pd", "partDefinition", 0, {2, 0, 2}, 2},
    // A first byte that matches only inside a word begins no run.
    {"pa", "xpa", 0, {0, 0, 0}, 0},
    {"pa", "x_pa", 0, {2, 0, 2}, 2},
    // A skipped byte that leads nowhere is no error.
    {"pqq", "p", 1, {1, 0, 1}, 0},
    {"attribut", "attribute", 1, {8, 0, 8}, 2},
    {"atribute", "attribute", 1, {8, 0, 8}, 2},
    // Skipping a byte after the end of the name moves nothing: no error is counted.
    {"partx", "part", 1, {4, 0, 4}, 0},
};

void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << '"' << c.word << "\" against \"" << c.name << '"';
}

class AbbreviationMatchCases : public ::testing::TestWithParam<MatchCase> {};

TEST_P(AbbreviationMatchCases, MatchesAndGrades) {
  const MatchCase& c = GetParam();
  const AbbreviationMatch m = abbreviation_match(c.word, c.name, c.max_errors);
  EXPECT_EQ(m.consumed, c.expected.consumed);
  EXPECT_EQ(m.errors, c.expected.errors);
  EXPECT_EQ(m.prefix, c.expected.prefix);
  EXPECT_EQ(match_quality(c.word, m), c.quality);
  EXPECT_EQ(match_quality(c.word, c.name, c.max_errors), c.quality);
}

INSTANTIATE_TEST_SUITE_P(Cases, AbbreviationMatchCases, ::testing::ValuesIn(kMatches));

TEST(BestAbbreviationMatch, PrefersMoreConsumedThenMoreErrorsThenLongerPrefix) {
  constexpr std::array<std::string_view, 4> candidates{"alias", "part", "port", "private"};
  const auto best = best_abbreviation_match("prt", candidates, 1);
  EXPECT_EQ(best.candidate, "part");
  EXPECT_EQ(best.index, 1u);
  EXPECT_EQ(best.match, (AbbreviationMatch{3, 0, 3}));

  // "pzrt" consumes four bytes with one error in "part" and "port" alike: the earlier one stays.
  const auto tie = best_abbreviation_match("pzrt", candidates, 1);
  EXPECT_EQ(tie.candidate, "part");
  EXPECT_EQ(tie.match, (AbbreviationMatch{4, 1, 1}));

  EXPECT_EQ(best_abbreviation_match("prt", std::span<const std::string_view>(), 1), BestAbbreviationMatch{});
}

TEST(BestAbbreviationMatch, StopsAtTheFirstCompleteMatchWithoutErrors) {
  constexpr std::array<std::string_view, 3> candidates{"port", "portion", "xport"};
  const auto best = best_abbreviation_match("port", candidates, 1);
  EXPECT_EQ(best.candidate, "port");
  EXPECT_EQ(best.index, 0u);
  // A later candidate with the same triple never replaces an earlier one.
  constexpr std::array<std::string_view, 2> later{"xyz", "portion"};
  EXPECT_EQ(best_abbreviation_match("port", later, 1).index, 1u);
}

}  // namespace
}  // namespace norvex

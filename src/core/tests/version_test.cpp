#include "core/version.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "core/build_info.hpp"
#include "core/semantic_version.hpp"
#include "core/uuid.hpp"

namespace {

using norvex::SemanticVersion;

// The released version is pinned here, so that a change of the project's version is a change of
// this test too; the other constants must agree with it.
TEST(Version, IsTheReleasedVersionAndTheConstantsAgree) {
  const auto numbers = norvex::version_numbers();
  EXPECT_EQ(norvex::version(), "0.8.6");
  EXPECT_EQ(numbers.major, 0u);
  EXPECT_EQ(numbers.minor, 8u);
  EXPECT_EQ(numbers.patch, 6u);
  EXPECT_TRUE(norvex::build_version().starts_with("0.8.6 ("));
  EXPECT_EQ(norvex::version(), fmt::format("{}.{}.{}", numbers.major, numbers.minor, numbers.patch));
  EXPECT_EQ(norvex::build_commit().size(), 40u);
  EXPECT_EQ(norvex::build_version(), fmt::format("{} ({})", norvex::version(), norvex::build_commit()));
  const auto date = norvex::build_date();
  EXPECT_EQ(norvex::build_time(), fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", date.year, date.month,
                                              date.day, date.hour, date.minute, date.second));
  const auto& semantic = norvex::semantic_version();
  EXPECT_EQ(semantic.major, numbers.major);
  EXPECT_EQ(semantic.minor, numbers.minor);
  EXPECT_EQ(semantic.patch, numbers.patch);
  EXPECT_TRUE(semantic.prerelease.empty());
  EXPECT_EQ(semantic.build.view(), norvex::build_commit());
  EXPECT_EQ(&semantic, &norvex::semantic_version());
}

TEST(SemanticVersion, ParsesValidTexts) {
  struct Case {
    std::string_view text;
    std::uint64_t major, minor, patch;
    std::string_view prerelease, build;
  };
  const Case cases[] = {
      {"1.2.3", 1, 2, 3, "", ""},
      {"1.2.3-alpha.1+build.5", 1, 2, 3, "alpha.1", "build.5"},
      {"1.2.3+exp.sha", 1, 2, 3, "", "exp.sha"},
      {"1.2.3-", 1, 2, 3, "", ""},
      {"1.2.3+", 1, 2, 3, "", ""},
      {"01.2.3", 1, 2, 3, "", ""},
      {"0.0.0-0.x-y", 0, 0, 0, "0.x-y", ""},
      {"18446744073709551615.0.1", 18446744073709551615ULL, 0, 1, "", ""},
      {"1.2.3-rc.1+b-1.0", 1, 2, 3, "rc.1", "b-1.0"},
  };
  for (const auto& c : cases) {
    const auto parsed = SemanticVersion::parse(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->major, c.major) << c.text;
    EXPECT_EQ(parsed->minor, c.minor) << c.text;
    EXPECT_EQ(parsed->patch, c.patch) << c.text;
    EXPECT_EQ(parsed->prerelease.view(), c.prerelease) << c.text;
    EXPECT_EQ(parsed->build.view(), c.build) << c.text;
  }
}

TEST(SemanticVersion, RejectsInvalidTextsWithTheirMessage) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"1", "Invalid argument: incomplete semantic version"},
      {"1.2", "Invalid argument: incomplete semantic version"},
      {".1.2", R"(Invalid major part: "")"},
      {"x.1.2", R"(Invalid major part: "x")"},
      {"18446744073709551616.0.0", R"(Invalid major part: "18446744073709551616")"},
      {"1..2", R"(Invalid minor part: "")"},
      {"1.2.", R"(Invalid patch part: "")"},
      {"1.2.x", R"(Invalid patch part: "x")"},
      {"1.2.3.4", R"(Invalid patch part: "3.4")"},
      {" 1.2.3", R"(Invalid major part: " 1")"},
      {"1.2.3 ", R"(Invalid patch part: "3 ")"},
      {"1.2.3-01", R"(Invalid prerelease: Unexpected numeric identifier with leading 0: "01")"},
      {"1.2.3+01", R"(Invalid build metadata: Unexpected numeric identifier with leading 0: "01")"},
      {"1.2.3-alpha..1", R"(Invalid prerelease: Unexpected empty identifier in "alpha..1")"},
      {"1.2.3-.a", R"(Invalid prerelease: Unexpected empty identifier in ".a")"},
      {"1.2.3+a.", R"(Invalid build metadata: Unexpected empty identifier in "a.")"},
      {"1.2.3-al_pha", R"(Invalid prerelease: Invalid identifier: "al_pha")"},
      {"1.2.3-a+b+c", R"(Invalid build metadata: Invalid identifier: "b+c")"},
      {"1.2.3-a\nb", R"(Invalid prerelease: Invalid identifier: "a\nb")"},
  };
  for (const auto& c : cases) {
    const auto parsed = SemanticVersion::parse(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.message) << c.text;
  }
}

TEST(SemanticVersion, FactoriesCheckIdentifiers) {
  EXPECT_TRUE(SemanticVersion::Prerelease::from(std::string_view("")));
  EXPECT_TRUE(SemanticVersion::Prerelease::from(std::string("0.a-1")));
  EXPECT_EQ(SemanticVersion::BuildMetadata::from(std::string("x y")).error(), R"(Invalid identifier: "x y")");
  std::string moved = "rc.2";
  const auto prerelease = SemanticVersion::Prerelease::from(std::move(moved));
  ASSERT_TRUE(prerelease);
  EXPECT_EQ(prerelease->view(), "rc.2");
}

TEST(SemanticVersion, PrecedenceFollowsSemver) {
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                           "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                           "1.1.0",       "2.0.0",         "10.0.0"};
  const std::size_t n = std::size(ordered);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const auto a = SemanticVersion::parse(ordered[i]).value();
      const auto b = SemanticVersion::parse(ordered[j]).value();
      EXPECT_EQ(a <=> b, i <=> j) << ordered[i] << " vs " << ordered[j];
      EXPECT_EQ(a == b, i == j);
    }
  }
  EXPECT_EQ(SemanticVersion::parse("1.0.0+a").value(), SemanticVersion::parse("1.0.0+b").value());
  EXPECT_EQ(SemanticVersion::parse("1.0.0-x.1+a").value(), SemanticVersion::parse("1.0.0-x.1").value());
  EXPECT_LT(SemanticVersion::parse("1.0.0-2").value(), SemanticVersion::parse("1.0.0-10").value());
  EXPECT_LT(SemanticVersion::parse("1.0.0-99").value(), SemanticVersion::parse("1.0.0-a").value());
}

TEST(UUID, TextFormAndStandardSpecifications) {
  norvex::UUID uuid;
  for (std::uint8_t i = 0; i < 16; ++i) {
    uuid.data[i] = i;
  }
  EXPECT_EQ(fmt::format("{}", uuid), "00010203-0405-0607-0809-0a0b0c0d0e0f");
  EXPECT_EQ(fmt::format("{:>40}", uuid), "    00010203-0405-0607-0809-0a0b0c0d0e0f");
  EXPECT_EQ(fmt::format("{:*<38}", uuid), "00010203-0405-0607-0809-0a0b0c0d0e0f**");
  norvex::UUID high;
  for (auto& byte : high.data) {
    byte = 0xAB;
  }
  EXPECT_EQ(fmt::format("{}", high), "abababab-abab-abab-abab-abababababab");
  std::unordered_set<norvex::UUID> set{uuid, high, uuid};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_LT(uuid, high);
}

}  // namespace

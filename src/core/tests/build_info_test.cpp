#include "core/build_info.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

bool is_lower_hex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

TEST(BuildInfo, CommitIsFortyLowerCaseHexDigits) {
  constexpr std::string_view commit = NORVEX_BUILD_COMMIT;
  EXPECT_EQ(commit.size(), 40u);
  EXPECT_TRUE(is_lower_hex(commit)) << commit;
}

TEST(BuildInfo, TimeIsIsoUtcAndMatchesItsFields) {
  constexpr std::string_view time = NORVEX_BUILD_TIME;
  ASSERT_EQ(time.size(), 20u) << time;
  EXPECT_EQ(time[4], '-');
  EXPECT_EQ(time[10], 'T');
  EXPECT_EQ(time[19], 'Z');
  EXPECT_EQ(std::stoi(std::string(time.substr(0, 4))), NORVEX_BUILD_YEAR);
  EXPECT_EQ(std::stoi(std::string(time.substr(5, 2))), NORVEX_BUILD_MONTH);
  EXPECT_EQ(std::stoi(std::string(time.substr(17, 2))), NORVEX_BUILD_SECOND);
}

TEST(BuildInfo, VersionTextJoinsItsNumbers) {
  EXPECT_EQ(std::string(NORVEX_VERSION_TEXT), std::to_string(NORVEX_VERSION_MAJOR) + "." +
                                                  std::to_string(NORVEX_VERSION_MINOR) + "." +
                                                  std::to_string(NORVEX_VERSION_PATCH));
}

}  // namespace

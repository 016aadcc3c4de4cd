// Exceptions that carry the place that raised them, and the error of a required optional that is empty.

#include "core/exceptions.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace norvex {
namespace {

TEST(Exceptions, BadOptionalAccessNamesTheMissingPartOrSaysItHasNoValue) {
  const struct {
    std::string_view message;
    std::string_view expected;
  } cases[] = {{"", "Optional has no value"}, {"Missing action", "Missing action"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const int line = __LINE__ + 2;
    try {
      throw_bad_optional_access(c.message);
    } catch (const ExceptionWithSource<BadOptionalAccess>& error) {
      EXPECT_EQ(std::string_view(error.what()), c.expected);
      EXPECT_EQ(error.source().line(), static_cast<std::uint_least32_t>(line));
      EXPECT_TRUE(std::string_view(error.source().file_name()).ends_with("exceptions_test.cpp"));
      continue;
    }
    ADD_FAILURE() << "nothing thrown";
  }
}

TEST(Exceptions, ExceptionWithSourceIsCaughtAsItsBase) {
  try {
    throw ExceptionWithSource<std::runtime_error>("broken");
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "broken");
    EXPECT_NE(dynamic_cast<const ExceptionWithSource<std::runtime_error>*>(&error), nullptr);
    return;
  }
  ADD_FAILURE() << "nothing thrown";
}

}  // namespace
}  // namespace norvex

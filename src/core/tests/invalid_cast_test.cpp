#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <source_location>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "core/contract.hpp"

namespace norvex::sysml {
struct Type {
  virtual ~Type() = default;
};
struct Feature : Type {};
}  // namespace norvex::sysml

namespace {

struct Recorded {
  std::string condition;
  std::string message;
  unsigned line = 0;
};

Recorded recorded;

void recording_handler(std::string_view condition, std::source_location location, fmt::string_view message,
                       fmt::format_args args) {
  recorded = {std::string(condition), fmt::vformat(message, args), location.line()};
  throw std::logic_error("recorded");
}

TEST(RaiseInvalidCast, NamesTheStoredTypeFirstAndTheCallersLine) {
  const auto previous = norvex::detail::set_contract_handler(&recording_handler);
  const auto caller = std::source_location::current();
  EXPECT_THROW(
      norvex::detail::raise_invalid_cast(typeid(norvex::sysml::Feature), typeid(norvex::sysml::Type), caller),
      std::logic_error);
  norvex::detail::set_contract_handler(previous);
  EXPECT_EQ(recorded.condition, "Precondition failed: holds<T>()");
  EXPECT_EQ(recorded.message, "Invalid cast attempted from norvex::sysml::Feature to norvex::sysml::Type");
  EXPECT_EQ(recorded.line, caller.line());
}

TEST(RaiseInvalidCastDeathTest, DefaultHandlerReportsBothNamesAndExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      norvex::detail::raise_invalid_cast(typeid(int), typeid(norvex::sysml::Feature)),
      testing::ExitedWithCode(1),
      "^src/core/tests/invalid_cast_test.cpp:[0-9]+:[0-9]+: .*:\n  Precondition failed: holds<T>\\(\\): "
      "Invalid cast attempted from int to norvex::sysml::Feature\n$");
}

}  // namespace

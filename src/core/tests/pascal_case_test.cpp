// Literal names converted into Python member names.
#include "core/pascal_case.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(PascalCase, ConvertsLiterals) {
  struct Case {
    const char* literal;
    const char* expected;
  };
  const Case cases[] = {
      {"inout", "Inout"},
      {"typeParameter", "TypeParameter"},
      {"defaultLibrary", "DefaultLibrary"},
      {"utf-8", "Utf8"},
      {"utf-16", "Utf16"},
      {"as-needed", "AsNeeded"},
      {"first-specialization", "FirstSpecialization"},
      {"on-break", "OnBreak"},
      {"on_break", "OnBreak"},
      {"PUBLIC", "PUBLIC"},
      {"NONE", "NONE"},
      {"none", "None"},
      {"trailing-", "Trailing"},
      {"trailing__", "Trailing"},
      {"two--dashes", "TwoDashes"},
      {"mixed-_run", "MixedRun"},
      {"-leading", "Leading"},
      {"_x", "X"},
      {"-", ""},
      {"a-b-c", "ABC"},
      {"1st-place", "1stPlace"},
      {"caf\xc3\xa9-au",
       "Caf\xc3\xa9"
       "Au"},
  };
  for (const Case& c : cases) {
    std::string text = c.literal;
    norvex::to_pascal_case(text);
    EXPECT_EQ(text, c.expected) << c.literal;
  }
}

TEST(PascalCase, RefusesAnEmptyLiteral) {
  std::string empty;
  EXPECT_THROW(norvex::to_pascal_case(empty), std::out_of_range);
}

}  // namespace

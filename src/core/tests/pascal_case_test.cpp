// Literal names converted into Python member names.
#include "core/pascal_case.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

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
  std::string out = "kept";
  EXPECT_THROW(norvex::enum_member_name("", out), std::out_of_range);
}

// Only the two exact spellings of the word stay "none"; every other literal is converted.
TEST(PascalCase, EnumMemberNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"none", "none"},          {"None", "none"},     {"NONE", "NONE"}, {"nOne", "NOne"},
      {"none-left", "NoneLeft"}, {"public", "Public"}, {"do", "Do"},
  };
  std::string out;
  for (const auto& [literal, expected] : cases) {
    norvex::enum_member_name(literal, out);
    EXPECT_EQ(out, expected) << literal;
  }
}

}  // namespace

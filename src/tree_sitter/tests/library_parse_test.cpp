#include <gtest/gtest.h>

#include <algorithm>

#include "parse_helpers.hpp"
#include "testing/build_paths.hpp"

namespace fs = std::filesystem;
using namespace tree_sitter::testing;

namespace {

struct LibraryCase {
  const char* name;
  const TSLanguage* (*language)();
  const char* extension;
  std::size_t minimum_files;  // what the shared data holds at the least: the library and the example models
  const char* missing_text;   // text whose parse lacks a token
  const char* surplus_text;   // text whose parse has a stray "}" at 1:9
};

const LibraryCase library_cases[] = {
    {"Kerml", tree_sitter_kerml, ".kerml", 90, "type T", "type T; } type U;"},
    {"Sysml", tree_sitter_sysml, ".sysml", 200, "part def P", "part p; } part q;"},
};

class LibraryParse : public ::testing::TestWithParam<LibraryCase> {};

// The check used below finds both kinds of syntax error.
TEST_P(LibraryParse, SyntaxErrorsAreFound) {
  const auto& c = GetParam();
  const std::string missing = c.missing_text;
  const auto missing_errors = syntax_errors(parse_with(c.language(), missing), missing);
  ASSERT_EQ(missing_errors.size(), 1u);
  EXPECT_NE(missing_errors[0].find("MISSING"), std::string::npos) << missing_errors[0];
  const std::string surplus = c.surplus_text;
  const auto surplus_errors = syntax_errors(parse_with(c.language(), surplus), surplus);
  ASSERT_EQ(surplus_errors.size(), 1u);
  EXPECT_EQ(surplus_errors[0], "1:9 ERROR `}`");
}

// Every file of the language in the shared data (the standard library and the example, training and
// validation models) parses without an ERROR or MISSING node.
TEST_P(LibraryParse, EveryFileParsesCleanly) {
  const auto& c = GetParam();
  const auto files = files_with_extension(NORVEX_SHARED_DATA, c.extension);
  ASSERT_GE(files.size(), c.minimum_files) << "the shared data should hold the library and the models";
  std::size_t failed = 0;
  for (const auto& file : files) {
    const std::string text = read_file(file);
    const auto errors = syntax_errors(parse_with(c.language(), text), text);
    if (!errors.empty()) {
      ++failed;
      std::string report;
      for (std::size_t i = 0; i < std::min<std::size_t>(errors.size(), 5); ++i) report += "\n  " + errors[i];
      ADD_FAILURE() << fs::relative(file, NORVEX_SHARED_DATA).string() << ": " << errors.size()
                    << " syntax errors" << report;
    }
  }
  EXPECT_EQ(failed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Languages, LibraryParse, ::testing::ValuesIn(library_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

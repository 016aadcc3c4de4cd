#include "sysml_helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace tree_sitter::testing;

namespace {

// The check used below finds both kinds of syntax error in SysML text.
TEST(SysmlLibraryParse, SyntaxErrorsAreFound) {
  const std::string missing = "part def P";
  const auto missing_errors = syntax_errors(parse_sysml(missing), missing);
  ASSERT_EQ(missing_errors.size(), 1u);
  EXPECT_NE(missing_errors[0].find("MISSING"), std::string::npos) << missing_errors[0];
  const std::string surplus = "part p; } part q;";
  const auto surplus_errors = syntax_errors(parse_sysml(surplus), surplus);
  ASSERT_EQ(surplus_errors.size(), 1u);
  EXPECT_EQ(surplus_errors[0], "1:9 ERROR `}`");
}

// Every SysML file of the standard library, the training models and the validation models parses
// without an ERROR or MISSING node.
TEST(SysmlLibraryParse, EveryFileParsesCleanly) {
  const auto files = sysml_files(NORVEX_SHARED_DATA);
  ASSERT_GE(files.size(), 200u) << "the shared data should hold the SysML library and models";
  std::size_t failed = 0;
  for (const auto &file : files) {
    const std::string text = read_file(file);
    const auto tree = parse_sysml(text);
    const auto errors = syntax_errors(tree, text);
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

} // namespace

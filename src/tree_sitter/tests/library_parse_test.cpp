#include "parse_helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace tree_sitter::testing;

namespace {

std::vector<fs::path> kerml_files() {
  std::vector<fs::path> files;
  for (const auto &entry : fs::recursive_directory_iterator(NORVEX_SHARED_DATA))
    if (entry.is_regular_file() && entry.path().extension() == ".kerml") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The check used below finds both kinds of syntax error.
TEST(KermlLibraryParse, SyntaxErrorsAreFound) {
  const std::string missing = "type T";
  const auto missing_errors = syntax_errors(parse_kerml(missing), missing);
  ASSERT_EQ(missing_errors.size(), 1u);
  EXPECT_NE(missing_errors[0].find("MISSING"), std::string::npos) << missing_errors[0];
  const std::string surplus = "type T; } type U;";
  const auto surplus_errors = syntax_errors(parse_kerml(surplus), surplus);
  ASSERT_EQ(surplus_errors.size(), 1u);
  EXPECT_EQ(surplus_errors[0], "1:9 ERROR `}`");
}

// Every KerML file of the standard library and of the example models parses without an ERROR or
// MISSING node.
TEST(KermlLibraryParse, EveryFileParsesCleanly) {
  const auto files = kerml_files();
  ASSERT_GE(files.size(), 90u) << "the shared data should hold the KerML library and examples";
  std::size_t failed = 0;
  for (const auto &file : files) {
    const std::string text = read_file(file);
    const auto tree = parse_kerml(text);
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

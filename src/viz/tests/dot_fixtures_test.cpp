// Models rendered to DOT: each case of dot_cases.txt is a few lines of SysML, built against the standard
// library and transformed with every option on, beside the DOT text one renderer must write for it.
//
// Case format: a header line "=== <name> <interconnection|nested> [indent=<n>]", the SysML text, a line
// "---", then the expected output up to the next header (its last line end is not part of it). Lines
// ahead of the first header are notes.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/build_paths.hpp"
#include "viz/dot.hpp"
#include "viz/tests/model_dump.hpp"

namespace norvex::sysml::viz {
namespace {

struct DotCase {
  std::string name;
  bool nested = false;
  std::uint16_t indent = 0;
  std::string sysml;
  std::string expected;
};

std::filesystem::path cases_path() {
  return std::filesystem::path(NORVEX_SOURCE_DIR) / "src" / "viz" / "tests" / "dot_cases.txt";
}

std::vector<DotCase> read_cases() {
  std::ifstream stream(cases_path());
  std::vector<DotCase> cases;
  std::string line;
  bool in_expected = false;
  while (std::getline(stream, line)) {
    if (line.starts_with("=== ")) {
      DotCase& current = cases.emplace_back();
      std::istringstream header(line.substr(4));
      std::string renderer, option;
      header >> current.name >> renderer;
      current.nested = renderer == "nested";
      EXPECT_TRUE(renderer == "nested" || renderer == "interconnection") << line;
      while (header >> option) {
        EXPECT_TRUE(option.starts_with("indent=")) << line;
        std::from_chars(option.data() + 7, option.data() + option.size(), current.indent);
      }
      in_expected = false;
    } else if (cases.empty()) {
      continue;  // the file's own notes, ahead of the first case
    } else if (!in_expected && line == "---") {
      in_expected = true;
    } else {
      (in_expected ? cases.back().expected : cases.back().sysml) += line + "\n";
    }
  }
  for (DotCase& c : cases) {
    while (c.expected.ends_with('\n')) c.expected.pop_back();
  }
  return cases;
}

std::string render(const DotCase& c, const Graph& graph) {
  if (c.nested) return NestedRenderer(c.indent).render(graph);
  return InterconnectionRenderer(c.indent).render(graph);
}

// Writes the file back with the rendered texts in place of the expected ones, for reviewing a change of
// the output as a diff (NORVEX_UPDATE_DOT_CASES=1); the test still compares against the old texts.
void write_cases(const std::vector<DotCase>& cases, const std::vector<std::string>& actual) {
  std::ifstream stream(cases_path());
  std::string notes, line;
  while (std::getline(stream, line) && !line.starts_with("=== ")) notes += line + "\n";
  std::ofstream out(cases_path(), std::ios::trunc);
  out << notes;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const DotCase& c = cases[i];
    out << "=== " << c.name << (c.nested ? " nested" : " interconnection");
    if (c.indent != 0) out << " indent=" << c.indent;
    out << "\n" << c.sysml << "---\n" << actual[i] << "\n";
  }
}

TEST(DotFixtures, EveryCaseRendersAsExpected) {
  const std::vector<DotCase> cases = read_cases();
  ASSERT_GE(cases.size(), 10u) << cases_path();
  std::vector<std::string> actual;
  for (const DotCase& c : cases) {
    SCOPED_TRACE(c.name);
    Graph graph;
    if (c.sysml.find_first_not_of(" \n") != std::string::npos) {
      const auto document = testing::build_model(c.sysml);
      ASSERT_NE(document, nullptr);
      transform_to(graph, *document->root(), testing::all_options());
    }
    actual.push_back(render(c, graph));
    EXPECT_EQ(actual.back(), c.expected);
  }
  if (const char* update = std::getenv("NORVEX_UPDATE_DOT_CASES"); update != nullptr && *update == '1') {
    write_cases(cases, actual);
  }
}

}  // namespace
}  // namespace norvex::sysml::viz

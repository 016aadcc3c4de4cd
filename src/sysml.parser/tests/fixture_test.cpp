// Text in, model out: every case of tests/data/*.fixture is built and its S-expression dump, the facts
// that the dump leaves out, the attached notes and the diagnostics are compared with the expected text
// kept beside the case. A case is
//
//   === <name> [kerml] [notes]
//   <model text>
//   --- tree
//   <expected dump>
//   --- facts / --- notes / --- diagnostics
//   <expected lines>
//
// Sections left out are expected empty. NORVEX_UPDATE_FIXTURES=1 rewrites the expected sections from
// what the builder gives, for review in the diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sysml.parser/tests/model_text.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::testing {
namespace {

struct Case {
  std::string name;
  bool kerml = false;
  bool notes = false;
  std::string text;
  std::map<std::string, std::string> expected;
};

const char* const sections[] = {"tree", "facts", "notes", "diagnostics"};

std::vector<Case> read_cases(const std::filesystem::path& path) {
  std::ifstream stream(path);
  std::vector<Case> cases;
  std::string line;
  std::string* target = nullptr;
  while (std::getline(stream, line)) {
    if (line.starts_with("=== ")) {
      Case c;
      std::istringstream header(line.substr(4));
      header >> c.name;
      for (std::string word; header >> word;) {
        c.kerml |= word == "kerml";
        c.notes |= word == "notes";
      }
      cases.push_back(std::move(c));
      target = &cases.back().text;
    } else if (line.starts_with("--- ") && !cases.empty()) {
      target = &cases.back().expected[line.substr(4)];
    } else if (target != nullptr) {
      *target += line;
      *target += '\n';
    }
  }
  return cases;
}

std::map<std::string, std::string> actual_of(const Case& c) {
  std::string text = c.text;
  if (!text.empty()) text.pop_back();
  const Built built = build_text(text, c.kerml, c.notes);
  std::map<std::string, std::string> out;
  out["tree"] = sexp(built.root()) + "\n";
  out["facts"] = facts(built.root());
  if (c.notes) out["notes"] = notes(built.document());
  out["diagnostics"] = diagnostics_text(built.diagnostics);
  return out;
}

void write_cases(const std::filesystem::path& path, const std::vector<Case>& cases,
                 const std::vector<std::map<std::string, std::string>>& actual) {
  std::ofstream out(path);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    out << "=== " << cases[i].name << (cases[i].kerml ? " kerml" : "") << (cases[i].notes ? " notes" : "")
        << "\n"
        << cases[i].text;
    for (const char* section : sections) {
      auto it = actual[i].find(section);
      if (it == actual[i].end() || it->second.empty()) continue;
      out << "--- " << section << "\n" << it->second;
    }
  }
}

std::vector<std::filesystem::path> fixture_files() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(NORVEX_SOURCE_DIR) /
                                                               "src/sysml.parser/tests/data")) {
    if (entry.path().extension() == ".fixture") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Fixtures, TextBuildsIntoTheExpectedModel) {
  const bool update = std::getenv("NORVEX_UPDATE_FIXTURES") != nullptr;
  const auto files = fixture_files();
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    const auto cases = read_cases(path);
    std::vector<std::map<std::string, std::string>> actual;
    for (const Case& c : cases) {
      actual.push_back(actual_of(c));
      if (update) continue;
      for (const char* section : sections) {
        const auto expected = c.expected.find(section);
        const auto got = actual.back().find(section);
        EXPECT_EQ(expected == c.expected.end() ? "" : expected->second,
                  got == actual.back().end() ? "" : got->second)
            << path.filename() << ": " << c.name << ": " << section;
      }
    }
    if (update) write_cases(path, cases, actual);
  }
}

}  // namespace
}  // namespace norvex::sysml::testing

#include "parse_helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;
using namespace tree_sitter::testing;

namespace {

// One case of a corpus file: a name between two lines of "=", the input, a line of "---", and the
// expected S-expression of the whole tree.
struct CorpusCase {
  std::string file;
  std::string name;
  std::string input;
  std::string expected;
};


void PrintTo(const CorpusCase &c, std::ostream *os) { *os << c.file << ": " << c.name; }

bool is_rule(std::string_view line, char c, std::size_t minimum) {
  return line.size() >= minimum && std::all_of(line.begin(), line.end(), [c](char x) { return x == c; });
}

std::vector<CorpusCase> read_corpus(const fs::path &directory) {
  std::vector<fs::path> files;
  for (const auto &entry : fs::directory_iterator(directory))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<CorpusCase> cases;
  for (const auto &file : files) {
    std::vector<std::string> lines;
    std::istringstream stream(read_file(file));
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    std::size_t i = 0;
    while (i < lines.size()) {
      if (!is_rule(lines[i], '=', 3)) {
        ++i;
        continue;
      }
      CorpusCase c{file.filename().string(), lines.at(i + 1), {}, {}};
      i += 3;
      std::string *target = &c.input;
      for (; i < lines.size() && !is_rule(lines[i], '=', 3); ++i) {
        if (target == &c.input && is_rule(lines[i], '-', 3)) {
          target = &c.expected;
          continue;
        }
        *target += lines[i];
        *target += '\n';
      }
      // The input ends before the line break that precedes the "---" line.
      if (!c.input.empty()) c.input.pop_back();
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

// Collapses white space so that the expected trees may be laid out freely.
std::string normalise(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ' && out.back() != '(') out += ' ';
      continue;
    }
    if (c == ')' && !out.empty() && out.back() == ' ') out.pop_back();
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

class KermlCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(KermlCorpus, ParsesToExpectedTree) {
  const CorpusCase &c = GetParam();
  const auto tree = parse_kerml(c.input);
  EXPECT_EQ(normalise(detailed_sexp(tree.root_node(), c.input)), normalise(c.expected)) << c.file << ": " << c.name;
}

std::string case_name(const ::testing::TestParamInfo<CorpusCase> &info) {
  std::string name = info.param.file.substr(0, info.param.file.find('.')) + "_" + info.param.name;
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, KermlCorpus,
                         ::testing::ValuesIn(read_corpus(fs::path(NORVEX_SOURCE_DIR) /
                                                         "src/tree_sitter/tests/data/kerml-corpus")),
                         case_name);

} // namespace

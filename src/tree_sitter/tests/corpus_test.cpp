#include "parse_helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;
using namespace tree_sitter::testing;

namespace {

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
  return corpus_case_name(info.param) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, KermlCorpus,
                         ::testing::ValuesIn(read_corpus(test_data("kerml-corpus"))),
                         case_name);

} // namespace

#include <gtest/gtest.h>

#include "parse_helpers.hpp"

namespace fs = std::filesystem;
using namespace tree_sitter::testing;

namespace {

class KermlCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(KermlCorpus, ParsesToExpectedTree) {
  const CorpusCase& c = GetParam();
  const auto tree = parse_kerml(c.input);
  EXPECT_EQ(normalise_sexp(detailed_sexp(tree.root_node(), c.input)), normalise_sexp(c.expected))
      << c.file << ": " << c.name;
}

std::string case_name(const ::testing::TestParamInfo<CorpusCase>& info) {
  return corpus_case_name(info.param) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, KermlCorpus, ::testing::ValuesIn(read_corpus(test_data("kerml-corpus"))),
                         case_name);

}  // namespace

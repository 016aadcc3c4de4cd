// Random mutations of the shared models walk to the end: every diagnostic lies within the text and
// renders, and every document ends parsed. Run under AddressSanitizer, this catches reads outside the
// tree, the text or the pools on broken input.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "basic_parser/tests/walk_helpers.hpp"

namespace norvex {
namespace {

std::string mutate(std::string text, std::mt19937& random) {
  static const std::vector<std::string> pieces = {
      "{",  "}",        ";", ":", "::", "part", "def", "// note\n",        "//* note */",
      "'",  "\"",       "[", "]", "(",  ")",    "=",   "\xF0\x9F\x98\x80", "\r",
      "\n", "attribut", "$", ".", ",",  "#"};
  const int edits = 1 + static_cast<int>(random() % 6);
  for (int i = 0; i < edits && !text.empty(); ++i) {
    const std::size_t at = random() % (text.size() + 1);
    switch (random() % 4) {
      case 0:
        text.erase(at, 1 + random() % 40);
        break;
      case 1:
        text.insert(at, pieces[random() % pieces.size()]);
        break;
      case 2: {
        const std::size_t from = random() % (text.size() + 1);
        text.insert(at, text.substr(from, random() % 60));
        break;
      }
      default:
        text.resize(at);
        break;
    }
  }
  return text;
}

TEST(WalkMutations, BrokenModelsWalkToTheEnd) {
  const auto files = testing::corpus_files();
  ASSERT_FALSE(files.empty());
  SourceFileBuilder kerml(testing::kerml_data());
  SourceFileBuilder sysml(testing::sysml_data());
  std::mt19937 random(20240601);
  std::size_t diagnosed = 0;
  for (std::size_t f = 0; f < files.size(); f += 7) {
    const bool is_kerml = files[f].extension() == ".kerml";
    const std::string original = testing::read_text(files[f]);
    for (int round = 0; round < 12; ++round) {
      const std::string text = mutate(original, random);
      const auto document = testing::make_walk_document(text, is_kerml ? "kerml" : "sysml");
      const auto diagnostics = testing::walk(is_kerml ? kerml : sysml, document, round % 2 == 0);
      ASSERT_EQ(document->build_state(), BuildState::Parsed) << files[f];
      for (const Diagnostic& diagnostic : diagnostics) {
        ASSERT_LE(diagnostic.segment.offset, diagnostic.segment.end) << files[f];
        ASSERT_LE(diagnostic.segment.end, text.size()) << files[f];
      }
      const DiagnosticContext context{"mutated", text, nullptr, nullptr};
      const std::string rendered = format_diagnostics(diagnostics, context, DiagnosticFormatOptions{});
      EXPECT_EQ(diagnostics.empty(), rendered.empty());
      diagnosed += diagnostics.empty() ? 0 : 1;
    }
  }
  // Most mutations break the text.
  EXPECT_GT(diagnosed, 100u);
}

}  // namespace
}  // namespace norvex

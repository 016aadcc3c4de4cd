#include "core/grapheme.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/detail/width_table.hpp"
#include "core/text.hpp"

namespace norvex {
namespace {

std::vector<std::string> clusters_of(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view cluster : GraphemeClusters(text)) {
    out.emplace_back(cluster);
  }
  return out;
}

// Every line of the Unicode consortium's own conformance file: "÷ 0020 × 0308 ÷ ...".
TEST(GraphemeClusterIterator, PassesTheUnicodeConformanceTests) {
  std::ifstream file(NORVEX_UNICODE_DATA_DIR "/auxiliary/GraphemeBreakTest.txt");
  ASSERT_TRUE(file) << "GraphemeBreakTest.txt not found";
  std::string line;
  int checked = 0;
  while (std::getline(file, line)) {
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t") == std::string::npos) {
      continue;
    }
    std::istringstream tokens(line);
    std::string token;
    std::string text;
    std::vector<std::string> expected;
    std::string current;
    while (tokens >> token) {
      if (token == "\xC3\xB7") {  // ÷
        if (!current.empty()) {
          expected.push_back(current);
          current.clear();
        }
      } else if (token != "\xC3\x97") {  // ×
        std::string encoded;
        detail::append_utf8(encoded, static_cast<char32_t>(std::stoul(token, nullptr, 16)));
        current += encoded;
        text += encoded;
      }
    }
    EXPECT_EQ(clusters_of(text), expected) << line;
    // text_width takes shortcuts over ASCII; it must agree with the cluster-by-cluster sum.
    std::size_t width = 0;
    for (const auto& cluster : expected) width += grapheme_width(cluster);
    EXPECT_EQ(text_width(text), width) << line;
    ++checked;
  }
  EXPECT_GT(checked, 500);
}

TEST(GraphemeClusterIterator, IllFormedBytesAreClustersOfTheirOwn) {
  EXPECT_EQ(clusters_of("a\xFF\xFE"
                        "b"),
            (std::vector<std::string>{"a", "\xFF", "\xFE", "b"}));
  EXPECT_EQ(clusters_of("\xE2\x82x"), (std::vector<std::string>{"\xE2\x82", "x"}));
}

TEST(GraphemeClusterIterator, EmptyTextHasNoClusters) {
  GraphemeClusterIterator it("");
  EXPECT_TRUE(it.at_end());
  EXPECT_EQ(it, GraphemeClusterIterator());
}

TEST(GraphemeClusterIterator, ReportsOffsets) {
  std::vector<std::size_t> offsets;
  std::string_view text = "e\xCC\x81x\r\n";
  for (GraphemeClusterIterator it(text); !it.at_end(); ++it) {
    offsets.push_back(it.offset());
  }
  EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 3, 4}));
}

}  // namespace
}  // namespace norvex

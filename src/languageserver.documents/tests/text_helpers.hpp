#pragma once
// Helpers of the text-document tests: documents from plain text, a line scan written apart from the
// document's incremental index, and tree comparisons.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "languageserver.documents/text_document.hpp"
#include "tree_sitter/languages.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex::testing {

inline shared_text_document_t make_document(std::string_view text, std::uint64_t version = 0,
                                            std::string_view url = "file:///work/a.sysml") {
  return make_text_document_st(
      TextDocumentData{boost::urls::url(url), StringID("sysml"), std::pmr::string(text), version, nullptr});
}

inline TextDocument& text_of(const shared_text_document_t& document) { return document->unsafe_get(); }

// Line starts by the definition: after every LF, and after every CR that no LF follows.
inline std::vector<std::uint64_t> scan_line_starts(std::string_view text) {
  std::vector<std::uint64_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      starts.push_back(i + 1);
    }
  }
  return starts;
}

inline std::vector<std::uint64_t> line_starts_of(const TextDocument& document) {
  const auto starts = document.line_starts();
  return {starts.begin(), starts.end()};
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

inline std::string sexp(const tree_sitter::Node& node) {
  const auto text = node.string();
  return std::string(text.data(), text.size());
}

inline tree_sitter::Parser parser_for(const TSLanguage* language) {
  tree_sitter::Parser parser;
  EXPECT_TRUE(parser.set_language(tree_sitter::LanguageRef(language)));
  return parser;
}

// Walks both trees in step and reports the first node whose kind or range differs.
inline ::testing::AssertionResult same_trees(const tree_sitter::Tree& actual,
                                             const tree_sitter::Tree& expected) {
  const std::string actual_sexp = sexp(actual.root_node());
  const std::string expected_sexp = sexp(expected.root_node());
  if (actual_sexp != expected_sexp) {
    return ::testing::AssertionFailure()
           << "S-expressions differ:\n  incremental: " << actual_sexp << "\n  full parse:  " << expected_sexp;
  }
  tree_sitter::TreeCursor a(actual.root_node());
  tree_sitter::TreeCursor b(expected.root_node());
  while (true) {
    const auto na = a.current_node();
    const auto nb = b.current_node();
    if (na.symbol() != nb.symbol() || na.start_byte() != nb.start_byte() || na.end_byte() != nb.end_byte() ||
        na.start_point() != nb.start_point() || na.end_point() != nb.end_point()) {
      return ::testing::AssertionFailure()
             << "node " << na.type() << " differs: bytes " << na.start_byte() << "-" << na.end_byte()
             << " vs " << nb.start_byte() << "-" << nb.end_byte() << ", points " << na.start_point().row
             << ":" << na.start_point().column << "-" << na.end_point().row << ":" << na.end_point().column
             << " vs " << nb.start_point().row << ":" << nb.start_point().column << "-" << nb.end_point().row
             << ":" << nb.end_point().column;
    }
    if (a.goto_first_child()) {
      if (!b.goto_first_child()) return ::testing::AssertionFailure() << "child count differs";
      continue;
    }
    while (!a.goto_next_sibling()) {
      if (b.goto_next_sibling()) return ::testing::AssertionFailure() << "sibling count differs";
      if (!a.goto_parent()) return ::testing::AssertionSuccess();
      b.goto_parent();
    }
    if (!b.goto_next_sibling()) return ::testing::AssertionFailure() << "sibling count differs";
  }
}

}  // namespace norvex::testing

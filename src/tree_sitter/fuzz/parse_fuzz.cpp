// Fuzz target: any bytes parsed as KerML and as SysML. The tree's nodes must nest inside each other and
// inside the text, and printing the tree must not fail.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "tree_sitter/languages.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void parse_and_walk(const TSLanguage* language, std::string_view text) {
  tree_sitter::Parser parser;
  check(parser.set_language(tree_sitter::LanguageRef(language)));
  auto tree = parser.parse_string(text);
  check(tree.has_value());
  auto root = tree->root_node();
  (void)root.string();
  tree_sitter::TreeCursor cursor(root);
  // Iterative pre-order walk with the ranges of the ancestors: deep inputs must not exhaust the stack.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ancestors;
  for (;;) {
    auto node = cursor.current_node();
    check(node.start_byte() <= node.end_byte());
    check(node.end_byte() <= text.size());
    if (!ancestors.empty()) {
      check(ancestors.back().first <= node.start_byte() && node.end_byte() <= ancestors.back().second);
    }
    if (cursor.goto_first_child()) {
      ancestors.emplace_back(node.start_byte(), node.end_byte());
      continue;
    }
    while (!cursor.goto_next_sibling()) {
      if (!cursor.goto_parent()) return;
      ancestors.pop_back();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  parse_and_walk(tree_sitter_kerml(), text);
  parse_and_walk(tree_sitter_sysml(), text);
  return 0;
}

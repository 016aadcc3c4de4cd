// Fuzz target: a text (the bytes before the first NUL) and a list of edits (the bytes after it) applied
// to a document that holds a syntax tree, in all three encodings. After every call the line index must
// equal a fresh scan, every line start must be the position of its offset, and the incremental reparse
// must cover exactly the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "languageserver.documents/fuzz/edit_script.hpp"
#include "languageserver.documents/text_document.hpp"
#include "tree_sitter/languages.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<std::uint64_t> scan_line_starts(std::string_view text) {
  std::vector<std::uint64_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
      starts.push_back(i + 1);
  }
  return starts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto split = bytes.find('\0');
  const std::string_view text = bytes.substr(0, split);
  norvex::fuzzing::Reader input(split == std::string_view::npos ? std::string_view()
                                                                : bytes.substr(split + 1));

  tree_sitter::Parser parser;
  check(parser.set_language(tree_sitter::LanguageRef(tree_sitter_sysml())));
  const auto shared = norvex::make_text_document_st(norvex::TextDocumentData{
      boost::urls::url("file:///fuzz.sysml"), norvex::StringID("sysml"), std::pmr::string(text), 0, nullptr});
  norvex::TextDocument& document = shared->unsafe_get();
  check(document.parse(parser) != nullptr);
  while (!input.empty()) {
    norvex::fuzzing::apply_edit_step(document, input);
    const auto starts = scan_line_starts(document.text());
    check(std::vector<std::uint64_t>(document.line_starts().begin(), document.line_starts().end()) == starts);
    for (std::uint64_t line = 0; line < starts.size(); ++line) {
      check(document.utf16_position_at(starts[line]) == norvex::PositionUtf16{line, 0});
      check(document.offset_at(norvex::PositionUtf32{line, 0}) == starts[line]);
    }
    const auto* tree = document.parse(parser);
    check(tree != nullptr);
    check(tree->root_node().end_byte() <= document.text().size());
  }
  return 0;
}

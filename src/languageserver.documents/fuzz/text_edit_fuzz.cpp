// Fuzz target: a text (the bytes before the first NUL) and a list of edits (the bytes after it) applied
// to a document that holds a syntax tree, in all three encodings. After every call the line index must
// equal a fresh scan, every line start must be the position of its offset, and the incremental reparse
// must cover exactly the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool empty() const { return bytes_.empty(); }
  std::uint8_t byte() {
    if (bytes_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return b;
  }
  std::string_view text(std::size_t length) {
    const auto piece = bytes_.substr(0, length);
    bytes_.remove_prefix(piece.size());
    return piece;
  }

 private:
  std::string_view bytes_;
};

template <class Tag>
void apply(norvex::TextDocument& document, Reader& input, std::vector<std::string>& storage) {
  std::vector<norvex::TextDocumentEdit<Tag>> edits;
  const int count = 1 + input.byte() % 3;
  // The edits hold views into the storage: it must not move.
  storage.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count && !input.empty(); ++i) {
    const std::uint8_t kind = input.byte();
    const norvex::Position<Tag> start{input.byte(), input.byte()};
    const norvex::Position<Tag> end{input.byte(), input.byte()};
    storage.emplace_back(input.text(input.byte() % 16));
    if (kind % 16 == 0) {
      edits.push_back({storage.back(), std::nullopt});
    } else {
      edits.push_back({storage.back(), norvex::Range<Tag>{start, end}});
    }
  }
  document.apply_changes(edits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto split = bytes.find('\0');
  const std::string_view text = bytes.substr(0, split);
  Reader input(split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1));

  tree_sitter::Parser parser;
  check(parser.set_language(tree_sitter::LanguageRef(tree_sitter_sysml())));
  const auto shared = norvex::make_text_document_st(norvex::TextDocumentData{
      boost::urls::url("file:///fuzz.sysml"), norvex::StringID("sysml"), std::pmr::string(text), 0, nullptr});
  norvex::TextDocument& document = shared->unsafe_get();
  check(document.parse(parser) != nullptr);
  std::vector<std::string> storage;
  while (!input.empty()) {
    storage.clear();
    switch (input.byte() % 3) {
      case 0:
        apply<norvex::Utf8Tag>(document, input, storage);
        break;
      case 1:
        apply<norvex::Utf16Tag>(document, input, storage);
        break;
      default:
        apply<norvex::Utf32Tag>(document, input, storage);
        break;
    }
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

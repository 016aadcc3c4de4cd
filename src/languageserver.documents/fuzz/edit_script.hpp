#pragma once
// Edit scripts for fuzz targets: a byte reader over the input and one step of edits read from it and
// applied to a text document, as an editor sends them. A step is a byte choosing the unit of its
// positions (UTF-8, UTF-16 or UTF-32, by the byte modulo 3; the byte itself is returned so that a target
// can take further choices from its other bits), then one to three edits: a kind byte (modulo 32, zero
// replaces the whole text), start and end line and column (lines modulo 64, so that most edits land
// inside the text), and a length byte (modulo 32) followed by the inserted bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "languageserver.documents/text_document.hpp"

namespace norvex::fuzzing {

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool empty() const { return bytes_.empty(); }
  // The next byte; 0 once the input is used up.
  std::uint8_t byte() {
    if (bytes_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return b;
  }
  // Up to `length` next bytes.
  std::string_view text(std::size_t length) {
    const auto piece = bytes_.substr(0, length);
    bytes_.remove_prefix(piece.size());
    return piece;
  }

 private:
  std::string_view bytes_;
};

template <class Tag>
void apply_edits(TextDocument& document, Reader& input) {
  std::vector<std::string> storage;
  std::vector<TextDocumentEdit<Tag>> edits;
  const int count = 1 + input.byte() % 3;
  // The edits hold views into the storage: it must not move.
  storage.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count && !input.empty(); ++i) {
    const std::uint8_t kind = input.byte();
    const Position<Tag> start{input.byte() % 64u, input.byte()};
    const Position<Tag> end{input.byte() % 64u, input.byte()};
    storage.emplace_back(input.text(input.byte() % 32));
    if (kind % 32 == 0) {
      edits.push_back({storage.back(), std::nullopt});
    } else {
      edits.push_back({storage.back(), Range<Tag>{start, end}});
    }
  }
  document.apply_changes(edits);
}

// Reads and applies one step; returns its first byte.
inline std::uint8_t apply_edit_step(TextDocument& document, Reader& input) {
  const std::uint8_t step = input.byte();
  switch (step % 3) {
    case 0:
      apply_edits<Utf8Tag>(document, input);
      break;
    case 1:
      apply_edits<Utf16Tag>(document, input);
      break;
    default:
      apply_edits<Utf32Tag>(document, input);
      break;
  }
  return step;
}

}  // namespace norvex::fuzzing

#pragma once
// Text coordinates as the protocol and the text documents share them: a position (zero-based line
// and column, 64 bits wide, columns in the unit that the tag names), a range, a text edit, and the
// reason of a save. The protocol's positions count columns in UTF-8 bytes.
//
// These declarations stand in for the ones of the text documents (core/protocol_types.hpp) until
// both meet: they have the same names, shapes and namespaces, so that the protocol's conversions
// (protocol/records.hpp) serve either.

#include <cstdint>
#include <memory_resource>
#include <string>

namespace norvex {

struct Utf8Tag {};

template <class Tag>
struct Position {
  std::uint64_t line = 0;
  std::uint64_t character = 0;
};

template <class Tag>
struct Range {
  Position<Tag> start;
  Position<Tag> end;
};

namespace protocol {

using Position = Position<Utf8Tag>;
using Range = Range<Utf8Tag>;

// `new_text` replaces the text of `range`.
struct TextEdit {
  Range range;
  std::pmr::string new_text;
};

enum class TextDocumentSaveReason : std::uint8_t { Manual = 1, AfterDelay = 2, FocusOut = 3 };

}  // namespace protocol
}  // namespace norvex

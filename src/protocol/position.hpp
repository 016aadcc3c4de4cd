#pragma once
// The declarations that the protocol shares with the rest of the system: text coordinates (a
// position with zero-based line and column, 64 bits wide, columns in the unit that the tag names; a
// range; a text edit), the reason of a save, and the severity of a diagnostic. The protocol's
// positions count columns in UTF-8 bytes; severities are numbered as the protocol numbers them.
//
// These declarations stand in for the ones of the text documents (core/protocol_types.hpp) and of
// the diagnostics (basic_parser/diagnostic.hpp) until they meet: they have the same names, shapes
// and namespaces, so that the protocol's conversions (protocol/records.hpp) serve either.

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

enum class DiagnosticSeverity : std::uint8_t { error = 1, warning = 2, information = 3, hint = 4 };

}  // namespace norvex

#pragma once
// Text positions and ranges in the three column units of the Language Server Protocol (UTF-8 bytes,
// UTF-16 code units, code points), with their record text, and the protocol records built on them that
// the text documents and the language server share: `protocol::TextEdit` and
// `protocol::TextDocumentSaveReason`. Lines and columns are zero-based; a position never fails: text
// documents clamp it to their text.

#include <fmt/format.h>

#include <compare>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>

#include "core/record_format.hpp"

namespace norvex {

// Column units: UTF-8 bytes, UTF-16 code units, Unicode code points.
struct Utf8Tag {};
struct Utf16Tag {};
struct Utf32Tag {};

template <class Tag>
struct Position {
  std::uint64_t line = 0;
  std::uint64_t character = 0;

  // Orders by line, then by column.
  friend constexpr auto operator<=>(const Position&, const Position&) = default;
};

template <class Tag>
struct Range {
  Position<Tag> start;
  Position<Tag> end;

  // The range with its ends exchanged when the end precedes the start; otherwise the range itself.
  constexpr Range normalized() const noexcept { return end < start ? Range{end, start} : *this; }
  constexpr bool empty() const noexcept { return start == end; }

  friend constexpr bool operator==(const Range&, const Range&) = default;
};

using PositionUtf8 = Position<Utf8Tag>;
using PositionUtf16 = Position<Utf16Tag>;
using PositionUtf32 = Position<Utf32Tag>;
using RangeUtf8 = Range<Utf8Tag>;
using RangeUtf16 = Range<Utf16Tag>;
using RangeUtf32 = Range<Utf32Tag>;

namespace protocol {

// The server's positions count columns in UTF-8 bytes.
using Position = PositionUtf8;
using Range = RangeUtf8;

// One textual change of a document: `new_text` replaces the text of `range`.
struct TextEdit {
  Range range;
  std::pmr::string new_text;

  friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

enum class TextDocumentSaveReason : std::uint8_t { Manual = 1, AfterDelay = 2, FocusOut = 3 };

}  // namespace protocol

namespace detail {

// The record text names positions and ranges by their aliases.
template <>
struct typename_getter<PositionUtf8> {
  static constexpr std::string_view get() noexcept { return "norvex::PositionUtf8"; }
};
template <>
struct typename_getter<PositionUtf16> {
  static constexpr std::string_view get() noexcept { return "norvex::PositionUtf16"; }
};
template <>
struct typename_getter<PositionUtf32> {
  static constexpr std::string_view get() noexcept { return "norvex::PositionUtf32"; }
};
template <>
struct typename_getter<RangeUtf8> {
  static constexpr std::string_view get() noexcept { return "norvex::RangeUtf8"; }
};
template <>
struct typename_getter<RangeUtf16> {
  static constexpr std::string_view get() noexcept { return "norvex::RangeUtf16"; }
};
template <>
struct typename_getter<RangeUtf32> {
  static constexpr std::string_view get() noexcept { return "norvex::RangeUtf32"; }
};

}  // namespace detail
}  // namespace norvex

template <class Tag>
struct fmt::formatter<norvex::Position<Tag>> : norvex::detail::RecordFormatterBase<norvex::Position<Tag>> {
  static void fields(norvex::detail::RecordFormatter& out, const norvex::Position<Tag>& position) {
    out.field("{}", "line", position.line);
    out.field("{}", "character", position.character);
  }
};

template <class Tag>
struct fmt::formatter<norvex::Range<Tag>> : norvex::detail::RecordFormatterBase<norvex::Range<Tag>> {
  static void fields(norvex::detail::RecordFormatter& out, const norvex::Range<Tag>& range) {
    out.field("{}", "start", out.nested(range.start));
    out.field("{}", "end", out.nested(range.end));
  }
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

namespace norvex {

// Whitespace is exactly " \f\n\r\t\v"; NUL and non-ASCII spaces are kept.
std::string_view trim_left(std::string_view text);
std::string_view trim_right(std::string_view text);
std::string_view trim(std::string_view text);

// Replaces every occurrence of `from`, left to right; inserted text is not searched again.
// An empty `from` changes nothing.
void replace_all(std::string& text, std::string_view from, std::string_view to);
void replace_all(std::pmr::string& text, std::string_view from, std::string_view to);

std::size_t common_prefix_length(std::string_view a, std::string_view b);

// Terminal columns of one code point: 0, 1 or 2.
std::uint8_t code_point_width(char32_t cp);

// Terminal columns of one extended grapheme cluster: 2 when it holds U+200D or U+FE0F,
// otherwise the widest of its code points; 0 for an empty cluster.
std::uint8_t grapheme_width(std::string_view cluster);

// Terminal columns of UTF-8 text: the sum of the widths of its grapheme clusters.
std::size_t text_width(std::string_view utf8);

// Writes every byte of `text` that is not part of a well-formed UTF-8 sequence as "\xNN" (two lower-case
// hexadecimal digits), so that text quoting foreign bytes stays UTF-8; well-formed text is left as it is.
void escape_invalid_utf8(std::string& text);

// One UTF-8 sequence as read at a position: its code point and length when well-formed (no overlong
// forms, no surrogates, nothing above U+10FFFF); else U+FFFD and the length of its maximal ill-formed
// subpart (at least one byte).
struct Utf8Sequence {
  char32_t cp;
  std::size_t length;
  bool well_formed;
};

// Reads the sequence that starts at `pos`, which must be within `text`.
Utf8Sequence read_utf8_sequence(std::string_view text, std::size_t pos) noexcept;

// Whether a code point shows as itself: false for the general categories Cc, Cf, Cs, Co, Cn, Zl, Zp
// and Zs (the space U+0020 excepted), true for every other code point up to U+10FFFF.
bool is_printable(char32_t cp) noexcept;

namespace detail {

inline constexpr char32_t replacement_character = 0xFFFD;

// Decodes the code point at `pos` and advances past it. An ill-formed sequence yields U+FFFD
// and advances past its maximal ill-formed subpart (at least one byte).
char32_t decode_utf8(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a code point; surrogates and values above U+10FFFF become U+FFFD.
void append_utf8(std::string& out, char32_t cp);

// Writes the UTF-8 form into out (room for 4 bytes) and returns the byte count.
std::size_t encode_utf8(char32_t cp, char* out);

}  // namespace detail
}  // namespace norvex

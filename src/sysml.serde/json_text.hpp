#pragma once
// The value texts of the JSON model format.
//
// Strings: the text is read as UTF-8 one code point at a time; a code point below U+0020, the double
// quote, the backslash, DEL and every code point that is not printable (core's `is_printable`) is
// escaped, as "\b", "\t", "\n", "\f", "\r", "\"", "\\" or "\u" with four lower-case hexadecimal digits
// (a surrogate pair above U+FFFF); every byte that does not start a well-formed sequence is escaped on
// its own as "\u00" and its two digits, and decoding resumes at the next byte. Everything else is copied.
// Reals: the shortest text that reads back as the same double, in fixed notation for decimal exponents
// from -4 to 15 and in exponent notation ("1e+16", "1e-05") otherwise.

#include <fmt/format.h>

#include <string_view>

namespace norvex::sysml::serde {

// Appends the text as a JSON string, quotes included.
void write_json_string(fmt::memory_buffer& out, std::string_view text);
// Appends the escape of one code point (not one of a malformed byte).
void write_json_escape(fmt::memory_buffer& out, char32_t cp);
// Whether the text goes into a JSON string unchanged: printable ASCII without quote or backslash.
bool is_plain_json_text(std::string_view text) noexcept;
// Appends a finite double in its shortest form; the caller handles NaN and the infinities.
void write_json_real(fmt::memory_buffer& out, double value);

}  // namespace norvex::sysml::serde

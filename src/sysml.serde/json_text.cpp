#include "sysml.serde/json_text.hpp"

#include <array>
#include <cstdint>

#include "core/text.hpp"

namespace norvex::sysml::serde {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// ASCII bytes that must be escaped: controls, the double quote, the backslash and DEL.
constexpr std::array<bool, 128> ascii_escapes = [] {
  std::array<bool, 128> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = table['\\'] = table[0x7F] = true;
  return table;
}();

void write_u_escape(fmt::memory_buffer& out, std::uint32_t unit) {
  const char text[6] = {'\\',
                        'u',
                        hex_digits[(unit >> 12) & 0xF],
                        hex_digits[(unit >> 8) & 0xF],
                        hex_digits[(unit >> 4) & 0xF],
                        hex_digits[unit & 0xF]};
  out.append(text, text + 6);
}

}  // namespace

void write_json_escape(fmt::memory_buffer& out, char32_t cp) {
  std::string_view short_escape;
  switch (cp) {
    case '\b':
      short_escape = "\\b";
      break;
    case '\t':
      short_escape = "\\t";
      break;
    case '\n':
      short_escape = "\\n";
      break;
    case '\f':
      short_escape = "\\f";
      break;
    case '\r':
      short_escape = "\\r";
      break;
    case '"':
      short_escape = "\\\"";
      break;
    case '\\':
      short_escape = "\\\\";
      break;
    default:
      break;
  }
  if (!short_escape.empty()) {
    out.append(short_escape);
  } else if (cp <= 0xFFFF) {
    write_u_escape(out, cp);
  } else {
    const std::uint32_t offset = cp - 0x10000;
    write_u_escape(out, 0xD800 + (offset >> 10));
    write_u_escape(out, 0xDC00 + (offset & 0x3FF));
  }
}

void write_json_string(fmt::memory_buffer& out, std::string_view text) {
  out.push_back('"');
  std::size_t run = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      if (!ascii_escapes[c]) {
        ++pos;
        continue;
      }
      out.append(text.substr(run, pos - run));
      write_json_escape(out, c);
      run = ++pos;
      continue;
    }
    const Utf8Sequence decoded = read_utf8_sequence(text, pos);
    if (decoded.well_formed && is_printable(decoded.cp)) {
      pos += decoded.length;
      continue;
    }
    out.append(text.substr(run, pos - run));
    if (!decoded.well_formed) {
      // A malformed byte stands for itself.
      write_u_escape(out, c);
      ++pos;
    } else {
      write_json_escape(out, decoded.cp);
      pos += decoded.length;
    }
    run = pos;
  }
  out.append(text.substr(run));
  out.push_back('"');
}

bool is_plain_json_text(std::string_view text) noexcept {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || ascii_escapes[c]) return false;
  }
  return true;
}

void write_json_real(fmt::memory_buffer& out, double value) {
  fmt::format_to(fmt::appender(out), "{}", value);
}

}  // namespace norvex::sysml::serde

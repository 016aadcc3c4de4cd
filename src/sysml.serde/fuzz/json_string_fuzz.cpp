// Fuzz target: any bytes written as a JSON string. A strict JSON parser reads the text back as a string
// that holds every well-formed code point of the input unchanged and every byte that starts no well-formed
// UTF-8 sequence as the code point of the same value.
#include <boost/json/parse.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sysml.serde/json_text.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The length of the well-formed sequence at `pos`, 0 when its first byte starts none: the length its lead
// byte announces, continuation bytes after it, and a value that is the shortest form, no surrogate and
// at most U+10FFFF.
std::size_t well_formed_length(std::string_view text, std::size_t pos, char32_t& cp) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  if (length == 0 || text.size() - pos < length) return 0;
  cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[pos + i]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < shortest[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text{reinterpret_cast<const char*>(data), size};
  fmt::memory_buffer out;
  norvex::sysml::serde::write_json_string(out, text);
  boost::json::error_code error;
  const boost::json::value value = boost::json::parse(std::string_view(out.data(), out.size()), error);
  check(!error && value.is_string());

  std::string expected;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = 0;
    const std::size_t length = well_formed_length(text, pos, cp);
    if (length == 0) {
      append_utf8(expected, static_cast<unsigned char>(text[pos]));
      ++pos;
    } else {
      expected.append(text.substr(pos, length));
      pos += length;
    }
  }
  check(value.as_string() == expected);
  return 0;
}

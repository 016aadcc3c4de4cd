#include "core/text.hpp"

#include <algorithm>

#include "core/detail/printable_table.hpp"
#include "core/detail/width_table.hpp"
#include "core/grapheme.hpp"

namespace norvex {
namespace {

constexpr std::string_view whitespace = " \f\n\r\t\v";

template <class String>
void replace_all_in(String& text, std::string_view from, std::string_view to) {
  if (from.empty()) {
    return;
  }
  std::size_t pos = 0;
  while (from.size() <= text.size() - pos) {
    std::size_t found = std::string_view(text).find(from, pos);
    if (found == std::string_view::npos) {
      return;
    }
    text.replace(found, from.size(), to);
    pos = found + to.size();
  }
}

std::uint8_t class_width(detail::WidthClass width_class) {
  switch (width_class) {
    case detail::WidthClass::non_printing:
    case detail::WidthClass::noncharacter:
    case detail::WidthClass::combining:
      return 0;
    case detail::WidthClass::wide:
      return 2;
    case detail::WidthClass::private_use:
    case detail::WidthClass::ambiguous:
      return 1;
  }
  return 1;
}

}  // namespace

std::string_view trim_left(std::string_view text) {
  std::size_t first = text.find_first_not_of(whitespace);
  return first == std::string_view::npos ? text.substr(text.size()) : text.substr(first);
}

std::string_view trim_right(std::string_view text) {
  std::size_t last = text.find_last_not_of(whitespace);
  return last == std::string_view::npos ? text.substr(0, 0) : text.substr(0, last + 1);
}

std::string_view trim(std::string_view text) { return trim_right(trim_left(text)); }

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  replace_all_in(text, from, to);
}

void replace_all(std::pmr::string& text, std::string_view from, std::string_view to) {
  replace_all_in(text, from, to);
}

std::size_t common_prefix_length(std::string_view a, std::string_view b) {
  auto [end_a, end_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<std::size_t>(end_a - a.begin());
}

std::uint8_t code_point_width(char32_t cp) {
  if (cp == 0x1F6E1) {
    return 2;
  }
  if (cp >= 0x20 && cp <= 0x7E) {
    return 1;
  }
  const auto* begin = std::begin(detail::width_ranges);
  const auto* end = std::end(detail::width_ranges);
  // The last range that starts at or below cp.
  const auto* after = std::upper_bound(
      begin, end, cp, [](char32_t value, const detail::WidthRange& range) { return value < range.first; });
  if (after == begin) {
    return 1;
  }
  const auto& range = *(after - 1);
  return cp <= range.last ? class_width(range.width_class) : 1;
}

bool is_printable(char32_t cp) noexcept {
  if (cp < 0x80) return cp >= 0x20 && cp != 0x7F;
  const auto* begin = std::begin(detail::printable_ranges);
  const auto* end = std::end(detail::printable_ranges);
  // The last range that starts at or below cp.
  const auto* after = std::upper_bound(
      begin, end, cp,
      [](char32_t value, const detail::PrintableRange& range) { return value < range.first; });
  return after != begin && cp <= (after - 1)->last;
}

std::uint8_t grapheme_width(std::string_view cluster) {
  std::uint8_t width = 0;
  for (std::size_t pos = 0; pos < cluster.size();) {
    char32_t cp = detail::decode_utf8(cluster, pos);
    if (cp == 0x200D || cp == 0xFE0F) {
      return 2;
    }
    width = std::max(width, code_point_width(cp));
    if (width == 2) {
      return 2;
    }
  }
  return width;
}

std::size_t text_width(std::string_view utf8) {
  std::size_t width = 0;
  std::size_t pos = 0;
  auto is_ascii = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]) < 0x80; };
  while (pos < utf8.size()) {
    // An ASCII character followed by another (or by the end) is a cluster of its own, apart
    // from CR LF, whose two halves have no width either way.
    if (is_ascii(pos) && (pos + 1 == utf8.size() || is_ascii(pos + 1))) {
      char c = utf8[pos++];
      width += (c >= 0x20 && c <= 0x7E) ? 1 : 0;
      continue;
    }
    std::string_view cluster = *GraphemeClusterIterator(utf8.substr(pos));
    width += grapheme_width(cluster);
    pos += cluster.size();
  }
  return width;
}

void escape_invalid_utf8(std::string& text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string escaped;
  // The bytes of `text` before `copied` are in `escaped` already; none while nothing needed escaping.
  std::size_t copied = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const Utf8Sequence sequence = read_utf8_sequence(text, pos);
    pos += sequence.length;
    if (sequence.well_formed) {
      continue;
    }
    escaped.append(text, copied, start - copied);
    for (std::size_t i = start; i < pos; ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      escaped += "\\x";
      escaped += digits[byte >> 4];
      escaped += digits[byte & 0xF];
    }
    copied = pos;
  }
  if (copied == 0) return;
  escaped.append(text, copied);
  text = std::move(escaped);
}

Utf8Sequence read_utf8_sequence(std::string_view text, std::size_t pos) noexcept {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    return {lead, 1, true};
  }
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {detail::replacement_character, 1, false};
  }
  std::size_t i = 1;
  for (; i < length; ++i) {
    if (pos + i >= text.size()) {
      break;
    }
    unsigned char next = byte(pos + i);
    if (next < low || next > high) {
      break;
    }
    low = 0x80;
    high = 0xBF;
    cp = (cp << 6) | (next & 0x3F);
  }
  if (i != length) {
    return {detail::replacement_character, i, false};
  }
  return {cp, length, true};
}

namespace detail {

char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  const Utf8Sequence sequence = read_utf8_sequence(text, pos);
  pos += sequence.length;
  return sequence.cp;
}

std::size_t encode_utf8(char32_t cp, char* out) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    cp = replacement_character;
  }
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void append_utf8(std::string& out, char32_t cp) {
  char buffer[4];
  out.append(buffer, encode_utf8(cp, buffer));
}

}  // namespace detail
}  // namespace norvex

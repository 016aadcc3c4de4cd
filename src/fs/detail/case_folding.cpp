#include "fs/detail/case_folding.hpp"

#include <algorithm>
#include <iterator>

#include "core/text.hpp"
#include "fs/detail/case_folding_table.hpp"

namespace norvex::fs::detail {

std::size_t case_fold(char32_t cp, char32_t out[3]) {
  if (cp < 0x80) {
    out[0] = cp >= U'A' && cp <= U'Z' ? cp - U'A' + U'a' : cp;
    return 1;
  }
  const auto* found =
      std::lower_bound(std::begin(case_foldings), std::end(case_foldings), cp,
                       [](const CaseFolding& entry, char32_t value) { return entry.code_point < value; });
  if (found == std::end(case_foldings) || found->code_point != cp) {
    out[0] = cp;
    return 1;
  }
  std::size_t count = 0;
  for (char32_t folded : found->folded) {
    if (folded != 0) {
      out[count++] = folded;
    }
  }
  return count;
}

bool starts_with_folded(std::string_view text, std::string_view prefix, std::size_t& matched_bytes) {
  // Folded code points of the prefix still to be matched, produced lazily.
  char32_t prefix_folded[3];
  std::size_t prefix_count = 0;
  std::size_t prefix_index = 0;
  std::size_t prefix_pos = 0;
  std::size_t text_pos = 0;
  while (true) {
    if (prefix_index == prefix_count) {
      if (prefix_pos >= prefix.size()) {
        matched_bytes = text_pos;
        return true;
      }
      prefix_count = case_fold(norvex::detail::decode_utf8(prefix, prefix_pos), prefix_folded);
      prefix_index = 0;
    }
    if (text_pos >= text.size()) {
      return false;
    }
    char32_t text_folded[3];
    std::size_t text_count = case_fold(norvex::detail::decode_utf8(text, text_pos), text_folded);
    for (std::size_t i = 0; i < text_count; ++i) {
      if (prefix_index == prefix_count) {
        if (prefix_pos >= prefix.size()) {
          return false;  // the prefix ends inside the folding of a text code point
        }
        prefix_count = case_fold(norvex::detail::decode_utf8(prefix, prefix_pos), prefix_folded);
        prefix_index = 0;
      }
      if (text_folded[i] != prefix_folded[prefix_index++]) {
        return false;
      }
    }
  }
}

}  // namespace norvex::fs::detail

#pragma once

#include <cstddef>
#include <string_view>

namespace norvex::fs::detail {

// Writes the full case folding of a code point (one to three code points) into out and
// returns how many were written. Code points without a folding fold to themselves.
std::size_t case_fold(char32_t cp, char32_t out[3]);

// Whether `text` begins with `prefix` under full case folding; on success the number of
// bytes of `text` that the prefix covers (which may differ from the prefix's length).
// A match must end at a code-point boundary of `text` and cover whole foldings.
bool starts_with_folded(std::string_view text, std::string_view prefix, std::size_t& matched_bytes);

}  // namespace norvex::fs::detail

#pragma once
// Abbreviation matching: whether a typed word abbreviates a name ("pd" for "partDefinition" or
// "part_def"), ASCII case-insensitively, optionally tolerating a few wrong bytes of the word. The parser
// uses it to suggest a keyword for a stray identifier, the IDE to filter names by what was typed. Works
// on bytes, folds only A-Z, allocates nothing.

#include <cstddef>
#include <span>
#include <string_view>

namespace norvex {

struct AbbreviationMatch {
  // Bytes of the word used up, matched and skipped ones together.
  std::size_t consumed = 0;
  // Bytes of the word skipped as errors (0 when skipping led nowhere).
  std::size_t errors = 0;
  // Bytes of the word matched before the first error.
  std::size_t prefix = 0;

  friend constexpr auto operator<=>(const AbbreviationMatch&, const AbbreviationMatch&) = default;
};

struct BestAbbreviationMatch {
  std::string_view candidate;
  AbbreviationMatch match;
  std::size_t index = 0;

  friend constexpr bool operator==(const BestAbbreviationMatch&, const BestAbbreviationMatch&) = default;
};

// Matches the word against the name: the word's first byte must match the name's first byte or a word
// start of the name (after "_" or "-", or an upper-case letter after a lower-case one); a run of matching
// bytes may go on anywhere after an accepted byte, and a new run begins only at a word start. At most
// `max_errors` bytes of the word may be skipped. An empty word or name matches nothing.
AbbreviationMatch abbreviation_match(std::string_view word, std::string_view name,
                                     std::size_t max_errors) noexcept;

// 0: the word is not used up; 1: used up with errors; 2: used up without errors.
int match_quality(std::string_view word, const AbbreviationMatch& match) noexcept;
int match_quality(std::string_view word, std::string_view name, std::size_t max_errors) noexcept;

// The candidate whose match is greatest (consumed bytes first, then errors, then prefix; the earlier
// candidate on ties); stops at the first candidate that the word matches completely without errors.
// No candidates give an empty result.
BestAbbreviationMatch best_abbreviation_match(std::string_view word,
                                              std::span<const std::string_view> candidates,
                                              std::size_t max_errors) noexcept;

}  // namespace norvex

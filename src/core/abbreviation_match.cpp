#include "core/abbreviation_match.hpp"

namespace norvex {
namespace {

constexpr char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool same(char a, char b) noexcept { return lower(a) == lower(b); }
constexpr bool is_lower(char c) noexcept { return c >= 'a' && c <= 'z'; }
constexpr bool is_upper(char c) noexcept { return c >= 'A' && c <= 'Z'; }

// Position k >= 1 of the name begins a word: camelCase hump, or the byte after "_" or "-".
constexpr bool is_word_start(std::string_view name, std::size_t k) noexcept {
  const char before = name[k - 1];
  const char at = name[k];
  return (is_lower(before) && is_upper(at)) || (before == '_' && at != '_') || (before == '-' && at != '-');
}

// Accepts bytes of the word from name position `k` on; `i` is the position in the word, `j` one past
// the last accepted byte of the name.
void match_runs(std::string_view word, std::string_view name, std::size_t k, std::size_t& i, std::size_t& j,
                bool running) noexcept {
  for (; k < name.size() && i < word.size(); ++k) {
    if (!same(name[k], word[i])) continue;
    if (running || is_word_start(name, k)) {
      ++i;
      j = k + 1;
      running = true;
    } else {
      running = false;
    }
  }
}

}  // namespace

AbbreviationMatch abbreviation_match(std::string_view word, std::string_view name,
                                     std::size_t max_errors) noexcept {
  if (word.empty()) return {};
  std::size_t i = 0;
  std::size_t j = 0;
  bool running = false;
  if (!name.empty() && same(word[0], name[0])) {
    i = 1;
    j = 1;
    running = true;
  }
  match_runs(word, name, 1, i, j, running);
  const std::size_t exact_i = i;
  const std::size_t exact_j = j;

  std::size_t errors = 0;
  while (errors < max_errors && i < word.size()) {
    ++errors;
    const std::size_t skipped = i + 1;
    if (j == name.size() || skipped == word.size()) {
      i = skipped;
      continue;
    }
    const bool equal = same(name[j], word[skipped]);
    std::size_t next_j = equal ? j + 1 : j;
    std::size_t next_i = equal ? skipped + 1 : skipped;
    if (j + 1 == name.size() || next_i == word.size()) {
      i = next_i;
      j = next_j;
      continue;
    }
    match_runs(word, name, j + 1, next_i, next_j, equal || j != 0);
    i = next_i;
    j = next_j;
  }

  if (j <= exact_j) return {exact_i, 0, exact_i};
  return {i, errors, exact_i};
}

int match_quality(std::string_view word, const AbbreviationMatch& match) noexcept {
  if (match.consumed != word.size()) return 0;
  return match.errors == 0 ? 2 : 1;
}

int match_quality(std::string_view word, std::string_view name, std::size_t max_errors) noexcept {
  return match_quality(word, abbreviation_match(word, name, max_errors));
}

BestAbbreviationMatch best_abbreviation_match(std::string_view word,
                                              std::span<const std::string_view> candidates,
                                              std::size_t max_errors) noexcept {
  if (candidates.empty()) return {};
  BestAbbreviationMatch best{candidates[0], abbreviation_match(word, candidates[0], max_errors), 0};
  if (match_quality(word, best.match) == 2) return best;
  for (std::size_t index = 1; index < candidates.size(); ++index) {
    const AbbreviationMatch match = abbreviation_match(word, candidates[index], max_errors);
    if (match > best.match) {
      best = {candidates[index], match, index};
      if (match_quality(word, match) == 2) return best;
    }
  }
  return best;
}

}  // namespace norvex

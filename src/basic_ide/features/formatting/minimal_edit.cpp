#include "basic_ide/features/formatting/minimal_edit.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "languageserver.documents/text_document.hpp"

namespace norvex::ide {

namespace {

bool is_line_break(char c) noexcept { return c == '\r' || c == '\n'; }

// The lengths of the kept prefix and suffix of `replacement` against `old`.
std::pair<std::size_t, std::size_t> shared_ends(std::string_view old, std::string_view replacement) {
  const std::size_t limit = std::min(old.size(), replacement.size());
  std::size_t suffix = 0;
  while (suffix < limit && old[old.size() - 1 - suffix] == replacement[replacement.size() - 1 - suffix])
    ++suffix;
  // A line break that begins the shared suffix stays in the edit, so "\r\n" is never cut in two.
  std::size_t cut = 0;
  while (cut < suffix && is_line_break(replacement[replacement.size() - suffix + cut])) ++cut;
  suffix = cut == suffix ? 0 : suffix - cut;
  const std::size_t prefix_limit = std::min(old.size() - suffix, replacement.size() - suffix);
  std::size_t prefix = 0;
  while (prefix < prefix_limit && old[prefix] == replacement[prefix]) ++prefix;
  while (prefix > 0 && is_line_break(replacement[prefix - 1])) --prefix;
  return {prefix, suffix};
}

}  // namespace

MinimalEdit minimize_text_edit(std::string_view new_text, const RangeUtf8& range,
                               const TextDocument& document) {
  const std::string_view text = document.text();
  const std::uint64_t start = document.offset_at(range.start);
  const std::uint64_t end = std::max(start, document.offset_at(range.end));
  if (start > text.size()) throw std::out_of_range("invalid string_view position");
  const std::string_view old = text.substr(start, end - start);
  const auto [prefix, suffix] = shared_ends(old, new_text);
  return MinimalEdit{new_text.substr(prefix, new_text.size() - prefix - suffix),
                     RangeUtf8{document.utf8_position_at(start + prefix),
                               document.utf8_position_at(start + old.size() - suffix)}};
}

TextEdit minimize_text_edit(TextEdit edit, const TextDocument& document) {
  const MinimalEdit kept = minimize_text_edit(std::string_view(edit.new_text), edit.range, document);
  const std::size_t from = static_cast<std::size_t>(kept.new_text.data() - edit.new_text.data());
  edit.new_text.erase(0, from);
  edit.new_text.resize(kept.new_text.size());
  edit.range = kept.range;
  return edit;
}

std::string minimize_text_edit(std::string new_text, RangeUtf8& range, const TextDocument& document) {
  const MinimalEdit kept = minimize_text_edit(std::string_view(new_text), std::as_const(range), document);
  const std::size_t from = static_cast<std::size_t>(kept.new_text.data() - new_text.data());
  new_text.erase(0, from);
  new_text.resize(kept.new_text.size());
  range = kept.range;
  return new_text;
}

}  // namespace norvex::ide

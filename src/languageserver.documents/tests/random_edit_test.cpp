// Random edits in all three encodings against a plain string: after every call the document's text
// equals the string, its line index equals a fresh scan, and its incrementally reparsed tree equals both
// the reparse of the old tree told of the edits by an independent computation (which pins every value of
// the tree edits) and a full parse of the text.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "languageserver.documents/text_document.hpp"
#include "testing/build_paths.hpp"
#include "text_helpers.hpp"

namespace norvex {
namespace {

// The reference conversion: a position to a byte offset, from a fresh line scan and a code point walk.
template <class Tag>
std::uint64_t reference_offset(std::string_view text, const Position<Tag>& position) {
  const auto starts = testing::scan_line_starts(text);
  if (position.line >= starts.size()) return text.size();
  const std::uint64_t start = starts[position.line];
  std::uint64_t end = position.line + 1 < starts.size() ? starts[position.line + 1] : text.size();
  while (end > start && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  if constexpr (std::is_same_v<Tag, Utf8Tag>)
    return start + std::min<std::uint64_t>(position.character, end - start);
  std::uint64_t units = position.character;
  std::size_t pos = start;
  const std::string_view line = text.substr(0, end);
  while (pos < end) {
    std::size_t next = pos;
    const char32_t cp = detail::decode_utf8(line, next);
    const std::uint64_t width = std::is_same_v<Tag, Utf16Tag> && cp > 0xFFFF ? 2 : 1;
    if (units < width) break;
    units -= width;
    pos = next;
  }
  return pos;
}

// The reference conversion the other way: a byte offset to a position.
template <class Tag>
Position<Tag> reference_position(std::string_view text, std::uint64_t offset) {
  const auto starts = testing::scan_line_starts(text);
  const std::uint64_t line =
      static_cast<std::uint64_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
  const std::string_view before = text.substr(starts[line], offset - starts[line]);
  if constexpr (std::is_same_v<Tag, Utf8Tag>) return {line, before.size()};
  std::uint64_t units = 0;
  for (std::size_t pos = 0; pos < before.size();) {
    const char32_t cp = detail::decode_utf8(before, pos);
    units += std::is_same_v<Tag, Utf16Tag> && cp > 0xFFFF ? 2 : 1;
  }
  return {line, units};
}

// The point of an offset as the tree counts it: rows end at LF only.
TSPoint reference_point(std::string_view text, std::uint64_t offset) {
  const std::string_view before = text.substr(0, offset);
  const auto rows = static_cast<std::uint32_t>(std::count(before.begin(), before.end(), '\n'));
  const auto last = before.rfind('\n');
  return {rows, static_cast<std::uint32_t>(last == std::string_view::npos ? offset : offset - last - 1)};
}

class RandomEdits {
 public:
  RandomEdits(unsigned seed, std::string text, const TSLanguage* language)
      : random_(seed), original_(text), model_(std::move(text)), parser_(testing::parser_for(language)) {
    document_ = testing::make_document(model_);
    EXPECT_NE(text_of().parse(parser_), nullptr);
  }

  TextDocument& text_of() { return testing::text_of(document_); }
  std::size_t size() const { return model_.size(); }

  // Returns the number of calls after which the text parsed without errors, where the incremental tree
  // was also compared with a full parse.
  int run(int calls) {
    int compared = 0;
    for (int call = 0; call < calls; ++call) {
      // The same old tree, told of the edits by the reference computation.
      reference_tree_.emplace(*text_of().syntax_tree());
      if (!valid_.empty() && below(3) == 0) {
        restore<Utf16Tag>();
      } else {
        switch (random_() % 3) {
          case 0:
            apply<Utf8Tag>();
            break;
          case 1:
            apply<Utf16Tag>();
            break;
          default:
            apply<Utf32Tag>();
            break;
        }
      }
      EXPECT_EQ(text_of().text(), model_) << "call " << call;
      EXPECT_EQ(testing::line_starts_of(text_of()), testing::scan_line_starts(model_)) << "call " << call;
      if (::testing::Test::HasFailure()) return compared;
      EXPECT_NE(text_of().parse(parser_), nullptr);
      // The document told its tree exactly what the reference told the copy: both reparse alike.
      const auto reference = parser_.parse_string(model_, &*reference_tree_);
      EXPECT_TRUE(reference.has_value() && testing::same_trees(*text_of().syntax_tree(), *reference))
          << "call " << call;
      // Where the text is correct, the incremental parse equals a full one. (Error recovery may differ
      // between the two: the runtime does not promise the same trees for broken text.)
      const auto full = parser_.parse_string(model_);
      EXPECT_TRUE(full.has_value());
      if (full && !full->root_node().has_error()) {
        EXPECT_TRUE(testing::same_trees(*text_of().syntax_tree(), *full)) << "call " << call;
        valid_ = model_;
        ++compared;
      }
      if (::testing::Test::HasFailure()) return compared;
    }
    return compared;
  }

 private:
  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : random_() % n; }

  std::string random_insertion() {
    static const std::vector<std::string> pieces = {"",
                                                    "a",
                                                    "x\n",
                                                    "\r",
                                                    "\r\n",
                                                    "\n",
                                                    "\xC3\xA9",
                                                    "\xF0\x9F\x98\x80",
                                                    "part def X;",
                                                    "\r\nfoo",
                                                    "}",
                                                    "{",
                                                    "\xE4\xB8\x80",
                                                    "\xFF",
                                                    " ",
                                                    "/* note */",
                                                    "\n\r"};
    const auto pick = below(pieces.size() + 2);
    if (pick < pieces.size()) return pieces[pick];
    // A piece of the text itself, so that valid declarations move around.
    const std::uint64_t start = below(model_.size() + 1);
    return model_.substr(start, below(80));
  }

  template <class Tag>
  Position<Tag> random_position() {
    const auto lines = testing::scan_line_starts(model_).size();
    // Mostly on the text, sometimes beyond its last line or the end of a line.
    return {below(lines + (below(10) == 0 ? 3 : 0)), below(below(8) == 0 ? 200 : 40)};
  }

  // Mostly short ranges near one place, as typing makes them; sometimes reversed or over a few lines.
  template <class Tag>
  Range<Tag> random_range() {
    Range<Tag> range{random_position<Tag>(), random_position<Tag>()};
    const auto kind = below(20);
    range.end = range.start;
    if (kind == 0) {
      range.end.line += below(8);
      range.end.character = below(40);
      return range;
    }
    range.end.line += below(5) == 0 ? 1 : 0;
    range.end.character = range.end.line == range.start.line ? range.start.character + below(6) : below(10);
    if (kind == 1) std::swap(range.start, range.end);
    return range;
  }

  // A ranged edit that turns the text back into the last text that parsed without errors: the part
  // between their common prefix and suffix, as an editor's undo sends it.
  template <class Tag>
  void restore() {
    const std::size_t prefix =
        std::mismatch(model_.begin(), model_.end(), valid_.begin(), valid_.end()).first - model_.begin();
    std::size_t suffix = 0;
    while (suffix < model_.size() - prefix && suffix < valid_.size() - prefix &&
           model_[model_.size() - 1 - suffix] == valid_[valid_.size() - 1 - suffix]) {
      ++suffix;
    }
    const Position<Tag> start = reference_position<Tag>(model_, prefix);
    const Position<Tag> end = reference_position<Tag>(model_, model_.size() - suffix);
    const std::string inserted = valid_.substr(prefix, valid_.size() - suffix - prefix);
    // Positions cannot point between a CR and its LF: such a restore is left to the next call.
    if (reference_offset(model_, start) != prefix || reference_offset(model_, end) != model_.size() - suffix)
      return;
    TSInputEdit edit{};
    edit.start_byte = static_cast<std::uint32_t>(prefix);
    edit.old_end_byte = static_cast<std::uint32_t>(model_.size() - suffix);
    edit.start_point = reference_point(model_, prefix);
    edit.old_end_point = reference_point(model_, edit.old_end_byte);
    model_ = valid_;
    edit.new_end_byte = static_cast<std::uint32_t>(prefix + inserted.size());
    edit.new_end_point = reference_point(model_, edit.new_end_byte);
    reference_tree_->edit(edit);
    text_of().apply_changes(std::vector<TextDocumentEdit<Tag>>{{inserted, Range<Tag>{start, end}}});
  }

  template <class Tag>
  void apply() {
    std::vector<std::string> texts;
    std::vector<TextDocumentEdit<Tag>> edits;
    const std::uint64_t count = 1 + below(3);
    texts.reserve(count);
    std::optional<std::pair<std::uint32_t, TSPoint>> whole;
    for (std::uint64_t i = 0; i < count; ++i) {
      if (below(25) == 0) {
        // A whole-text edit: the text with one piece cut out, or the original text again (as a client
        // that resends its buffer), which keeps errors from piling up.
        const std::uint64_t cut = below(model_.size() + 1);
        texts.push_back(below(2) == 0 ? original_
                                      : model_.substr(0, cut) + model_.substr(std::min<std::uint64_t>(
                                                                    model_.size(), cut + below(30))));
        edits.push_back({texts.back(), std::nullopt});
        if (!whole)
          whole.emplace(static_cast<std::uint32_t>(model_.size()), reference_point(model_, model_.size()));
        model_ = texts.back();
        continue;
      }
      const Range<Tag> range = random_range<Tag>();
      texts.push_back(below(4) == 0 ? std::string() : random_insertion());
      edits.push_back({texts.back(), range});
      const Range<Tag> ordered = range.normalized();
      const std::uint64_t start = reference_offset(model_, ordered.start);
      const std::uint64_t end = std::max(start, reference_offset(model_, ordered.end));
      TSInputEdit edit{};
      edit.start_byte = static_cast<std::uint32_t>(start);
      edit.old_end_byte = static_cast<std::uint32_t>(end);
      edit.start_point = reference_point(model_, start);
      edit.old_end_point = reference_point(model_, end);
      model_.replace(start, end - start, texts.back());
      edit.new_end_byte = static_cast<std::uint32_t>(start + texts.back().size());
      edit.new_end_point = reference_point(model_, edit.new_end_byte);
      // After a whole-text edit the call tells the tree once, at its end.
      if (!whole) reference_tree_->edit(edit);
    }
    if (whole) {
      TSInputEdit edit{};
      edit.old_end_byte = whole->first;
      edit.old_end_point = whole->second;
      edit.new_end_byte = static_cast<std::uint32_t>(model_.size());
      edit.new_end_point = reference_point(model_, model_.size());
      reference_tree_->edit(edit);
    }
    // Views into `texts` must stay put: reserve kept them in place.
    for (std::size_t i = 0; i < edits.size(); ++i) edits[i].text = texts[i];
    text_of().apply_changes(edits);
  }

  std::mt19937_64 random_;
  const std::string original_;
  std::string model_;
  tree_sitter::Parser parser_;
  shared_text_document_t document_;
  std::optional<tree_sitter::Tree> reference_tree_;
  // The last text that parsed without errors.
  std::string valid_;
};

struct RandomCase {
  unsigned seed;
  std::string_view file;
  bool sysml;
};

void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.file << " seed " << c.seed; }

class RandomEditsAgainstAString : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomEditsAgainstAString, TextIndexAndTreeFollowTheEdits) {
  const RandomCase& c = GetParam();
  std::string text = testing::read_file(std::filesystem::path(NORVEX_SHARED_DATA) / c.file);
  ASSERT_FALSE(text.empty()) << c.file;
  // The library files use LF only: give some lines CR LF and lone CR breaks, and some multi-byte text.
  std::mt19937 random(c.seed);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    switch (random() % 6) {
      case 0:
        text.insert(i, "\r");
        ++i;
        break;
      case 1:
        text[i] = '\r';
        break;
      case 2:
        text.insert(i, " // \xC3\xA9\xF0\x9F\x98\x80");
        i += 11;
        break;
      default:
        break;
    }
  }
  RandomEdits edits(c.seed, std::move(text), c.sysml ? tree_sitter_sysml() : tree_sitter_kerml());
  constexpr int calls = 150;
  const int compared = edits.run(calls);
  // Undoing back to correct text keeps the comparison with a full parse frequent.
  EXPECT_GT(compared, calls / 4);
  // The text keeps its size, so that the tree stays deep enough to reuse subtrees.
  EXPECT_GT(edits.size(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, RandomEditsAgainstAString,
    ::testing::Values(
        RandomCase{1, "sysml.library/Kernel Libraries/Kernel Semantic Library/Transfers.kerml", false},
        RandomCase{2, "sysml.library/Systems Library/Actions.sysml", true},
        RandomCase{3, "sysml.library/Domain Libraries/Quantities and Units/Time.sysml", true},
        RandomCase{4, "sysml.library/Kernel Libraries/Kernel Function Library/VectorFunctions.kerml",
                   false}));

}  // namespace
}  // namespace norvex

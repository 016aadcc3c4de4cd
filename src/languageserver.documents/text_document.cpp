#include "languageserver.documents/text_document.hpp"

#include <algorithm>
#include <gsl/narrow>
#include <limits>
#include <utility>

#include "core/text.hpp"

namespace norvex {

namespace {

constexpr std::uint64_t tree_limit = std::numeric_limits<std::uint32_t>::max();

// Whether `p` is a line start of a text whose bytes `byte(i)` gives (-1 past the end): the byte before
// it is an LF, or a CR that no LF follows.
template <class ByteAt>
bool starts_line(std::uint64_t p, ByteAt&& byte) {
  const int before = byte(p - 1);
  return before == '\n' || (before == '\r' && byte(p) != '\n');
}

// The units of the tag that the bytes occupy: bytes, UTF-16 code units or code points. A sequence cut
// off by the end of the bytes counts as one replacement character.
template <class Tag>
std::uint64_t units_of(std::string_view bytes) {
  if constexpr (std::is_same_v<Tag, Utf8Tag>) {
    return bytes.size();
  } else {
    std::uint64_t units = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
        ++pos;
        ++units;
        continue;
      }
      const char32_t cp = detail::decode_utf8(bytes, pos);
      units += std::is_same_v<Tag, Utf16Tag> && cp > 0xFFFF ? 2 : 1;
    }
    return units;
  }
}

// The number of bytes from the start of the content that `character` units cover, never splitting a
// code point.
template <class Tag>
std::uint64_t bytes_of(std::string_view content, std::uint64_t character) {
  if constexpr (std::is_same_v<Tag, Utf8Tag>) {
    return std::min<std::uint64_t>(character, content.size());
  } else {
    std::uint64_t budget = character;
    std::size_t pos = 0;
    while (pos < content.size()) {
      std::size_t next = pos;
      const char32_t cp = static_cast<unsigned char>(content[pos]) < 0x80
                              ? static_cast<char32_t>(content[next++])
                              : detail::decode_utf8(content, next);
      const std::uint64_t width = std::is_same_v<Tag, Utf16Tag> && cp > 0xFFFF ? 2 : 1;
      if (budget < width) break;
      budget -= width;
      pos = next;
    }
    return pos;
  }
}

const StringID& plaintext_language() {
  static const StringID language("plaintext");
  return language;
}

TextDocumentData empty_document_data() {
  return TextDocumentData{boost::urls::url(), plaintext_language(), std::pmr::string(), 0, nullptr};
}

template <class M>
shared_text_document_t make_protected(TextDocument document) {
  auto block = std::make_shared<ProtectedTextDocument<M>>(std::move(document));
  return shared_text_document_t(block, &block->value);
}

}  // namespace

// A whole-text edit that the tree has not been told yet: from the text before the first whole-text edit
// of a call to the text at the end of the call.
struct TextDocument::PendingTreeEdit {
  std::uint32_t old_end_byte;
  TSPoint old_end_point;
};

TextDocument::TextDocument(TextDocumentData data)
    : url_(std::move(data.url)),
      language_id_(std::move(data.language)),
      version_(data.version),
      text_(std::move(data.content)),
      line_starts_(LineStarts::allocator_type(text_.get_allocator().resource())) {
  if (data.syntax_tree != nullptr) syntax_tree_.emplace(*data.syntax_tree);
  rebuild_line_starts();
}

TextDocument::TextDocument(boost::urls::url url, TextDocument&& other)
    : url_(std::move(url)),
      language_id_(other.language_id_),
      version_(other.version_),
      syntax_tree_(std::move(other.syntax_tree_)),
      text_(std::move(other.text_)),
      line_starts_(std::move(other.line_starts_)),
      lone_cr_breaks_(other.lone_cr_breaks_),
      lines_dirty_(other.lines_dirty_) {
  other.syntax_tree_.reset();
  other.text_.clear();
  other.reset_line_starts();
}

TextDocument::TextDocument(TextDocument&& other) : TextDocument(std::move(other.url_), std::move(other)) {}

TextDocument::~TextDocument() = default;

shared_text_document_t TextDocument::create_st() { return make_text_document_st(empty_document_data()); }
shared_text_document_t TextDocument::create_mt() { return make_text_document_mt(empty_document_data()); }

void TextDocument::set_syntax_tree(std::optional<tree_sitter::Tree> tree) noexcept {
  syntax_tree_.reset();
  syntax_tree_ = std::move(tree);
}

std::pmr::string TextDocument::take_text() noexcept {
  std::pmr::string taken(std::move(text_));
  text_.clear();
  return taken;
}

void TextDocument::reset_line_starts() noexcept {
  line_starts_.clear();
  line_starts_.push_back(0);  // the inline element: never allocates
  lone_cr_breaks_ = 0;
  lines_dirty_ = false;
}

void TextDocument::rebuild_line_starts() {
  LineStarts fresh(line_starts_.get_allocator());
  fresh.push_back(0);
  std::uint64_t lone = 0;
  const std::string_view text = text_;
  const auto byte = [&](std::uint64_t i) -> int {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : -1;
  };
  for (std::uint64_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\r') continue;
    if (starts_line(i + 1, byte)) {
      fresh.push_back(i + 1);
      lone += c == '\r' ? 1 : 0;
    }
  }
  line_starts_ = std::move(fresh);
  lone_cr_breaks_ = lone;
  lines_dirty_ = false;
}

std::uint64_t TextDocument::line_of(std::uint64_t offset) const noexcept {
  const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  return static_cast<std::uint64_t>(it - line_starts_.begin()) - 1;
}

std::string_view TextDocument::line_content(std::uint64_t line) const noexcept {
  const std::uint64_t start = line_starts_[line];
  const std::uint64_t end = line + 1 < line_starts_.size() ? line_starts_[line + 1] : text_.size();
  std::string_view content = std::string_view(text_).substr(start, end - start);
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.remove_suffix(1);
  return content;
}

TSPoint TextDocument::tree_point_at(std::uint64_t offset) const {
  std::uint64_t row = 0;
  std::uint64_t row_start = 0;
  if (lone_cr_breaks_ == 0) {
    row = line_of(offset);
    row_start = line_starts_[row];
  } else {
    const std::string_view before = std::string_view(text_).substr(0, offset);
    row = static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
    const auto last = before.rfind('\n');
    row_start = last == std::string_view::npos ? 0 : last + 1;
  }
  return TSPoint{gsl::narrow<std::uint32_t>(row), gsl::narrow<std::uint32_t>(offset - row_start)};
}

template <class Tag>
Position<Tag> TextDocument::position_at(std::uint64_t offset) const {
  const std::string_view text = text_;
  if (offset >= text.size()) {
    const std::uint64_t line = line_starts_.size() - 1;
    return {line, units_of<Tag>(text.substr(line_starts_[line]))};
  }
  const auto it = std::lower_bound(line_starts_.begin(), line_starts_.end(), offset);
  if (it != line_starts_.end() && *it == offset)
    return {static_cast<std::uint64_t>(it - line_starts_.begin()), 0};
  const std::uint64_t line = static_cast<std::uint64_t>(it - line_starts_.begin()) - 1;
  const std::uint64_t start = line_starts_[line];
  return {line, units_of<Tag>(text.substr(start, offset - start))};
}

PositionUtf8 TextDocument::utf8_position_at(std::uint64_t offset) const {
  return position_at<Utf8Tag>(offset);
}
PositionUtf16 TextDocument::utf16_position_at(std::uint64_t offset) const {
  return position_at<Utf16Tag>(offset);
}
PositionUtf32 TextDocument::utf32_position_at(std::uint64_t offset) const {
  return position_at<Utf32Tag>(offset);
}

template <class Tag>
std::uint64_t TextDocument::offset_at(const Position<Tag>& position) const {
  if (position.line >= line_starts_.size()) return text_.size();
  return line_starts_[position.line] + bytes_of<Tag>(line_content(position.line), position.character);
}

template <class Tag>
std::string_view TextDocument::get_text(const Range<Tag>& range) const {
  const std::uint64_t size = text_.size();
  const std::uint64_t start = std::min(offset_at(range.start), size);
  const std::uint64_t end = std::min(offset_at(range.end), size);
  if (start >= end) return {};
  return std::string_view(text_).substr(start, end - start);
}

void TextDocument::update(std::span<const TextDocumentEditUtf8> edits, std::optional<std::uint64_t> version) {
  update_edits(edits, version);
}
void TextDocument::update(std::span<const TextDocumentEditUtf16> edits,
                          std::optional<std::uint64_t> version) {
  update_edits(edits, version);
}
void TextDocument::update(std::span<const TextDocumentEditUtf32> edits,
                          std::optional<std::uint64_t> version) {
  update_edits(edits, version);
}

template <class Tag>
void TextDocument::update_edits(std::span<const TextDocumentEdit<Tag>> edits,
                                std::optional<std::uint64_t> version) {
  const bool has_tree = syntax_tree_.has_value();
  std::optional<PendingTreeEdit> pending;
  try {
    for (const auto& edit : edits) {
      if (edit.range.has_value()) {
        if (lines_dirty_) rebuild_line_starts();
        // After a whole-text edit the tree hears of the call once, at its end; until then every edit
        // keeps the text within the tree's limits, so that the end cannot fail.
        apply_ranged_edit(edit, has_tree && !pending, has_tree && pending.has_value());
      } else {
        apply_whole_edit(edit.text, pending, has_tree);
      }
    }
  } catch (...) {
    // The text may have been replaced as a whole: bring the index and the tree up to the text as it is.
    if (lines_dirty_) rebuild_line_starts();
    if (pending) finish_whole_edit(*pending);
    throw;
  }
  version_ = version.value_or(version_ + 1);
  if (lines_dirty_) rebuild_line_starts();
  if (pending) finish_whole_edit(*pending);
}

template <class Tag>
void TextDocument::apply_ranged_edit(const TextDocumentEdit<Tag>& edit, bool tell_tree, bool limit_size) {
  const Range<Tag> range = edit.range->normalized();
  const std::uint64_t start = offset_at(range.start);
  const std::uint64_t old_end = std::max(start, offset_at(range.end));
  const std::string_view inserted = edit.text;
  const std::uint64_t inserted_size = inserted.size();
  const std::uint64_t old_size = text_.size();
  const std::uint64_t new_size = old_size - (old_end - start) + inserted_size;
  const std::uint64_t new_end = start + inserted_size;

  // Everything is computed on the old text before anything changes.
  TSInputEdit tree_edit{};
  if (tell_tree) {
    const TSPoint start_point = tree_point_at(start);
    const TSPoint old_end_point = tree_point_at(old_end);
    const auto inserted_rows = static_cast<std::uint64_t>(std::count(inserted.begin(), inserted.end(), '\n'));
    const auto last_break = inserted.rfind('\n');
    const std::uint64_t new_end_column = last_break == std::string_view::npos
                                             ? start_point.column + inserted_size
                                             : inserted_size - last_break - 1;
    tree_edit.start_byte = gsl::narrow<std::uint32_t>(start);
    tree_edit.old_end_byte = gsl::narrow<std::uint32_t>(old_end);
    tree_edit.new_end_byte = gsl::narrow<std::uint32_t>(new_end);
    tree_edit.start_point = start_point;
    tree_edit.old_end_point = old_end_point;
    tree_edit.new_end_point = {gsl::narrow<std::uint32_t>(start_point.row + inserted_rows),
                               gsl::narrow<std::uint32_t>(new_end_column)};
  }
  if (limit_size && new_size > tree_limit) throw gsl::narrowing_error();

  // The line starts in [start, new_end] of the new text depend on bytes the edit touched, also a CR
  // before the range meeting an LF at the start of the new text, or a CR LF pair that the edit splits;
  // all others are old entries, those after the range shifted.
  const std::string_view old_text = text_;
  const auto new_byte = [&](std::uint64_t i) -> int {
    if (i < start) return static_cast<unsigned char>(old_text[i]);
    if (i < new_end) return static_cast<unsigned char>(inserted[i - start]);
    const std::uint64_t old_index = i - new_end + old_end;
    return old_index < old_size ? static_cast<unsigned char>(old_text[old_index]) : -1;
  };
  boost::container::small_vector<std::uint64_t, 8> added;
  std::uint64_t added_lone = 0;
  for (std::uint64_t p = std::max<std::uint64_t>(start, 1); p <= new_end; ++p) {
    const int before = new_byte(p - 1);
    if ((before == '\n' || before == '\r') && starts_line(p, new_byte)) {
      added.push_back(p);
      added_lone += before == '\r' ? 1 : 0;
    }
  }
  const auto first_removed = std::lower_bound(line_starts_.begin() + 1, line_starts_.end(), start);
  const auto end_removed = std::upper_bound(first_removed, line_starts_.end(), old_end);
  std::uint64_t removed_lone = 0;
  for (auto it = first_removed; it != end_removed; ++it) removed_lone += old_text[*it - 1] == '\r' ? 1 : 0;
  const auto removed = static_cast<std::size_t>(end_removed - first_removed);
  const auto first_index = static_cast<std::size_t>(first_removed - line_starts_.begin());

  // The only steps that can fail come first; from the text replacement on nothing throws.
  line_starts_.reserve(line_starts_.size() - removed + added.size());
  text_.replace(start, old_end - start, inserted);

  const auto first = line_starts_.begin() + static_cast<std::ptrdiff_t>(first_index);
  line_starts_.erase(first, first + static_cast<std::ptrdiff_t>(removed));
  line_starts_.insert(line_starts_.begin() + static_cast<std::ptrdiff_t>(first_index), added.begin(),
                      added.end());
  for (auto it = line_starts_.begin() + static_cast<std::ptrdiff_t>(first_index + added.size());
       it != line_starts_.end(); ++it) {
    *it = *it - old_end + new_end;
  }
  lone_cr_breaks_ = lone_cr_breaks_ - removed_lone + added_lone;
  if (tell_tree) syntax_tree_->edit(tree_edit);
}

void TextDocument::apply_whole_edit(std::string_view text, std::optional<PendingTreeEdit>& pending,
                                    bool has_tree) {
  if (has_tree) {
    if (!pending) {
      if (lines_dirty_) rebuild_line_starts();
      const TSPoint old_end_point = tree_point_at(text_.size());
      pending = PendingTreeEdit{gsl::narrow<std::uint32_t>(text_.size()), old_end_point};
    }
    if (text.size() > tree_limit) throw gsl::narrowing_error();
  }
  text_.assign(text);
  lines_dirty_ = true;
}

void TextDocument::finish_whole_edit(const PendingTreeEdit& pending) noexcept {
  // Every edit of the call kept the text within the tree's limits, so the narrowing cannot fail.
  const TSPoint new_end_point = tree_point_at(text_.size());
  TSInputEdit edit{};
  edit.start_byte = 0;
  edit.old_end_byte = pending.old_end_byte;
  edit.new_end_byte = static_cast<std::uint32_t>(text_.size());
  edit.start_point = {0, 0};
  edit.old_end_point = pending.old_end_point;
  edit.new_end_point = new_end_point;
  syntax_tree_->edit(edit);
}

const tree_sitter::Tree* TextDocument::parse(tree_sitter::Parser& parser) {
  auto tree = parser.parse_string(text_, syntax_tree());
  if (!tree) return nullptr;
  syntax_tree_ = std::move(tree);
  return &*syntax_tree_;
}

#define NORVEX_TEXT_DOCUMENT_TAG(Tag)                                              \
  template Position<Tag> TextDocument::position_at<Tag>(std::uint64_t) const;      \
  template std::uint64_t TextDocument::offset_at<Tag>(const Position<Tag>&) const; \
  template std::string_view TextDocument::get_text<Tag>(const Range<Tag>&) const;
NORVEX_TEXT_DOCUMENT_TAG(Utf8Tag)
NORVEX_TEXT_DOCUMENT_TAG(Utf16Tag)
NORVEX_TEXT_DOCUMENT_TAG(Utf32Tag)
#undef NORVEX_TEXT_DOCUMENT_TAG

shared_text_document_t make_text_document_st(TextDocumentData data) {
  return make_protected<noop_mutex>(TextDocument(std::move(data)));
}
shared_text_document_t make_text_document_mt(TextDocumentData data) {
  return make_protected<std::shared_mutex>(TextDocument(std::move(data)));
}
shared_text_document_t make_text_document_st(boost::urls::url url, TextDocument&& document) {
  return make_protected<noop_mutex>(TextDocument(std::move(url), std::move(document)));
}
shared_text_document_t make_text_document_mt(boost::urls::url url, TextDocument&& document) {
  return make_protected<std::shared_mutex>(TextDocument(std::move(url), std::move(document)));
}

}  // namespace norvex

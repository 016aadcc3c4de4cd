#pragma once
// TextDocument: one source text held as UTF-8 with an index of its line starts, its version and its
// last syntax tree. It converts between byte offsets and positions whose columns count UTF-8 bytes,
// UTF-16 code units or code points, takes edits in the same three units (keeping the line index and the
// syntax tree in step with the text, so that the next parse is incremental), and parses itself.
//
// A text document is never shared bare: `make_text_document_st`/`_mt` put it in one allocation with
// its lock (`noop_mutex` or `std::shared_mutex`) and hand out `shared_text_document_t`. Readers hold the
// shared side of that lock, writers (edits, parsing, `set_syntax_tree`, `take_text`) the exclusive side;
// the document itself locks nothing.
//
// Line breaks are LF, CR LF (one break) and a lone CR. Positions outside the text clamp to it; no
// position is ever an error.

#include <boost/container/small_vector.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol_types.hpp"
#include "core/shared_mutex.hpp"
#include "core/string_id.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex {

class TextDocument;

using shared_text_document_t = std::shared_ptr<SharedMutex<TextDocument, SharedMutexRef>>;

// What a text document is opened from. The content's memory resource becomes the document's.
struct TextDocumentData {
  boost::urls::url url;
  StringID language;
  std::pmr::string content;
  std::uint64_t version = 0;
  // When set, the new document starts with a copy of this tree.
  const tree_sitter::Tree* syntax_tree = nullptr;
};

// The part of `TextDocumentData` that a registry asks for when it opens a document itself; the registry
// supplies the URL and the language.
struct PartialTextDocumentData {
  std::uint64_t version = 0;
  std::pmr::string content;
  const tree_sitter::Tree* syntax_tree = nullptr;
};

// One content change: `text` replaces the text of `range`, or the whole text when there is no range.
template <class Tag>
struct TextDocumentEdit {
  std::string_view text;
  std::optional<Range<Tag>> range;
};

using TextDocumentEditUtf8 = TextDocumentEdit<Utf8Tag>;
using TextDocumentEditUtf16 = TextDocumentEdit<Utf16Tag>;
using TextDocumentEditUtf32 = TextDocumentEdit<Utf32Tag>;

class TextDocument {
 public:
  using LineStarts =
      boost::container::small_vector<std::uint64_t, 1, std::pmr::polymorphic_allocator<std::uint64_t>>;

  explicit TextDocument(TextDocumentData data);
  // Takes over the other document's text, line index, version and tree under a new URL. The other
  // document keeps its URL, language and version and is left empty: one line, no tree.
  TextDocument(boost::urls::url url, TextDocument&& other);
  TextDocument(TextDocument&& other);
  TextDocument(const TextDocument&) = delete;
  TextDocument& operator=(const TextDocument&) = delete;
  TextDocument& operator=(TextDocument&&) = delete;
  ~TextDocument();

  // An empty "plaintext" document without URL, in the default memory resource.
  static shared_text_document_t create_st();
  static shared_text_document_t create_mt();

  const boost::urls::url& url() const noexcept { return url_; }
  StringID language_id() const noexcept { return language_id_; }
  std::uint64_t version() const noexcept { return version_; }
  std::string_view text() const noexcept { return text_; }
  std::uint64_t line_count() const noexcept { return line_starts_.size(); }
  // The byte offset of the first byte of every line.
  std::span<const std::uint64_t> line_starts() const noexcept {
    return {line_starts_.data(), line_starts_.size()};
  }

  // The position of a byte offset; offsets beyond the text give the end of the text. An offset inside a
  // multi-byte sequence counts the cut sequence as one unit.
  PositionUtf8 utf8_position_at(std::uint64_t offset) const;
  PositionUtf16 utf16_position_at(std::uint64_t offset) const;
  PositionUtf32 utf32_position_at(std::uint64_t offset) const;
  template <class Tag>
  Position<Tag> position_at(std::uint64_t offset) const;

  // The byte offset of a position: columns beyond a line clamp to the end of its content (before its
  // break), lines beyond the last to the end of the text. A UTF-16 column inside a surrogate pair gives
  // the offset of that code point.
  template <class Tag>
  std::uint64_t offset_at(const Position<Tag>& position) const;

  // The text between the offsets of the range's ends; empty when the end precedes the start.
  template <class Tag>
  std::string_view get_text(const Range<Tag>& range) const;

  const tree_sitter::Tree* syntax_tree() const noexcept { return syntax_tree_ ? &*syntax_tree_ : nullptr; }
  tree_sitter::Tree* syntax_tree() noexcept { return syntax_tree_ ? &*syntax_tree_ : nullptr; }
  void set_syntax_tree(std::optional<tree_sitter::Tree> tree) noexcept;

  // Moves the text out; only for a document that is being discarded (the line index stays).
  std::pmr::string take_text() noexcept;

  // Applies the edits in order, each to the text the previous ones left, then sets the version: the
  // given one, else the old one plus 1 (also for no edits). The syntax tree, when there is one, is told
  // how the text moved. Each edit applies whole or not at all: with a tree, every value of its tree edit
  // is checked against the tree's 32-bit limits first (`gsl::narrowing_error`), and the text, the line
  // index and the tree change only after that. Edits before a failing one stay applied.
  void update(std::span<const TextDocumentEditUtf8> edits,
              std::optional<std::uint64_t> version = std::nullopt);
  void update(std::span<const TextDocumentEditUtf16> edits,
              std::optional<std::uint64_t> version = std::nullopt);
  void update(std::span<const TextDocumentEditUtf32> edits,
              std::optional<std::uint64_t> version = std::nullopt);
  void apply_changes(const std::vector<TextDocumentEditUtf8>& edits,
                     std::optional<std::uint64_t> version = std::nullopt) {
    update(edits, version);
  }
  void apply_changes(const std::vector<TextDocumentEditUtf16>& edits,
                     std::optional<std::uint64_t> version = std::nullopt) {
    update(edits, version);
  }
  void apply_changes(const std::vector<TextDocumentEditUtf32>& edits,
                     std::optional<std::uint64_t> version = std::nullopt) {
    update(edits, version);
  }

  // Parses the text, handing the parser the previous tree so that unchanged subtrees are reused. Keeps
  // and returns the new tree; when the parser gives none, keeps the old tree and returns null.
  const tree_sitter::Tree* parse(tree_sitter::Parser& parser);

 private:
  struct PendingTreeEdit;

  template <class Tag>
  void update_edits(std::span<const TextDocumentEdit<Tag>> edits, std::optional<std::uint64_t> version);
  template <class Tag>
  void apply_ranged_edit(const TextDocumentEdit<Tag>& edit, bool tell_tree, bool limit_size);
  void apply_whole_edit(std::string_view text, std::optional<PendingTreeEdit>& pending, bool has_tree);
  void finish_whole_edit(const PendingTreeEdit& pending) noexcept;
  void rebuild_line_starts();
  void reset_line_starts() noexcept;
  std::uint64_t line_of(std::uint64_t offset) const noexcept;
  std::string_view line_content(std::uint64_t line) const noexcept;
  // A point in the syntax tree's terms: rows end at LF only, columns count bytes.
  TSPoint tree_point_at(std::uint64_t offset) const;

  boost::urls::url url_;
  StringID language_id_;
  std::uint64_t version_ = 0;
  std::optional<tree_sitter::Tree> syntax_tree_;
  std::pmr::string text_;
  LineStarts line_starts_;
  // Line starts that follow a lone CR; while there are none, line index and tree rows agree.
  std::uint64_t lone_cr_breaks_ = 0;
  bool lines_dirty_ = false;
};

// A text document in one allocation with its lock; shared pointers point at the `value` part.
template <class M>
struct ProtectedTextDocument {
  explicit ProtectedTextDocument(TextDocument document) : value(std::move(document), SharedMutexRef(mutex)) {}

  SharedMutex<TextDocument, SharedMutexRef> value;
  M mutex;
};

shared_text_document_t make_text_document_st(TextDocumentData data);
shared_text_document_t make_text_document_mt(TextDocumentData data);
shared_text_document_t make_text_document_st(boost::urls::url url, TextDocument&& document);
shared_text_document_t make_text_document_mt(boost::urls::url url, TextDocument&& document);

}  // namespace norvex

#pragma once

// The Python faces of source texts: the edit records that Python builds, and the conversion of a
// shared text document into its `SharedMutex[TextDocument]` holder.

#include <nanobind/nanobind.h>

#include <optional>
#include <span>
#include <vector>

#include "core/protocol_types.hpp"
#include "languageserver.documents/text_document.hpp"
#include "shared/locks.hpp"

namespace norvex::py {

// Python `TextDocumentEditUtf8` and its twins: the replacement text as the very `str` given, and an
// optional range. The range's storage lives as long as the edit, set or not, so a range object read from
// the edit (a view that writes through) stays valid when the edit's range is set to None.
template <class Tag>
struct PyTextDocumentEdit {
  nb::str text;
  Range<Tag> range_storage{};
  bool has_range = false;

  PyTextDocumentEdit(nb::str text, std::optional<Range<Tag>> range) : text(std::move(text)) {
    set_range(range);
  }

  std::optional<Range<Tag>> range() const {
    return has_range ? std::optional<Range<Tag>>(range_storage) : std::nullopt;
  }
  void set_range(std::optional<Range<Tag>> range) {
    has_range = range.has_value();
    if (range) range_storage = *range;
  }
};

// Native UTF-8 edits that borrow the texts of Python edits. The `str` objects are held here, so the
// borrowed bytes stay valid while the edits are applied, also with the interpreter lock released.
class BorrowedEdits {
 public:
  // Accepts any sequence of `TextDocumentEditUtf8`; another element raises `TypeError` and a text
  // without a UTF-8 form `UnicodeEncodeError`, before anything is applied. Texts are taken whole,
  // NUL characters included.
  explicit BorrowedEdits(nb::handle changes);
  BorrowedEdits(const BorrowedEdits&) = delete;
  BorrowedEdits& operator=(const BorrowedEdits&) = delete;

  std::span<const TextDocumentEditUtf8> edits() const noexcept { return edits_; }

 private:
  std::vector<nb::object> texts_;
  std::vector<TextDocumentEditUtf8> edits_;
};

// The holder of a text document: the document's one Python object (which keeps the document alive)
// with the document's lock.
SharedMutexPtr text_document_holder(const shared_text_document_t& document);

}  // namespace norvex::py

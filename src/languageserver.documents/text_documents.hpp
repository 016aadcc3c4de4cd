#pragma once
// TextDocuments: the registry of open source texts, keyed by URL, the server side of the Language
// Server Protocol's text synchronisation (open, change, close, save, will-save, will-save-wait-until,
// plus move and find-or-open). It makes its documents itself, single-threaded (`create_st`) or shared
// (`create_mt`), and announces every change through six signals.
//
// Every operation may run on any thread. Each is atomic on its entry; `move` is two steps (remove the
// source, enter the destination). Signals are emitted on the calling thread after the map step, with
// no lock held. The callable of `find_or_open` and the visitors run while the map holds the entry's
// lock: they must be short and must not call the same registry. Keys are compared after syntax-based
// normalisation of the URL, so spellings that differ only in case of scheme or host, percent-encoding or
// dot segments name one entry.

#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>
#include <cstdint>
#include <functional>
#include <gsl/pointers>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/protocol_types.hpp"
#include "core/signal.hpp"
#include "core/string_id.hpp"
#include "fs/function_ref.hpp"
#include "languageserver.documents/text_document.hpp"

namespace norvex {

struct TextDocumentChangeEvent {
  gsl::not_null<shared_text_document_t> document;
};

// The URL views point into the two documents and are valid only during the emission.
struct TextDocumentMoveEvent {
  boost::urls::url_view src;
  boost::urls::url_view dst;
  gsl::not_null<shared_text_document_t> document;
};

struct TextDocumentWillSaveEvent {
  gsl::not_null<shared_text_document_t> document;
  protocol::TextDocumentSaveReason reason;
};

class TextDocuments {
 public:
  using TextEdits = std::pmr::vector<protocol::TextEdit>;
  using WillSaveWaitUntil = std::function<TextEdits(const TextDocumentWillSaveEvent&)>;
  using ChangeSignal = Signal<void(TextDocumentChangeEvent)>;
  using MoveSignal = Signal<void(TextDocumentMoveEvent)>;
  using WillSaveSignal = Signal<void(TextDocumentWillSaveEvent)>;

  static TextDocuments create_st();
  static TextDocuments create_mt();

  // The lock type of the registry's documents: `noop_mutex` or `std::shared_mutex`.
  const std::type_info& mutex_type() const noexcept;

  std::optional<shared_text_document_t> find(boost::urls::url_view url) const;

  // Makes a document from the data, enters it under the data's URL (replacing any document there) and
  // emits `on_open`, then `on_change`.
  shared_text_document_t open(TextDocumentData data) const;
  shared_text_document_t open(boost::urls::url url, StringID language, std::pmr::string content,
                              std::uint64_t version) const;

  // Enters a document made elsewhere under its own URL; true when the URL was new. Emits `on_open` only
  // for a new URL, then `on_change`. A document of another lock type is a broken contract.
  bool insert_or_assign(gsl::not_null<shared_text_document_t> text) const;

  // The document under the URL when its language is the given one (false: nothing is called or
  // emitted). Otherwise opens a new document from the URL, the language and what `data` returns, in
  // place of any document of another language (emitting `on_close` for that one), emits `on_open` and
  // `on_change`, and returns it with true. An exception from `data` leaves the entry as it was.
  std::pair<shared_text_document_t, bool> find_or_open(boost::urls::url_view url, StringID language,
                                                       fs::FunctionRef<PartialTextDocumentData()> data) const;

  // Removes the entry and emits `on_close` with its document; empty when the URL is not registered.
  std::optional<shared_text_document_t> close(boost::urls::url_view url) const;

  // Removes `src` and enters under `dst` (replacing any document there, without `on_close`) a new
  // document that has taken over the old one's text, version, line index and tree; the old document is
  // left empty under its URL for whoever still holds it. Emits `on_move`. Empty when `src` is not
  // registered: then nothing changes.
  std::optional<shared_text_document_t> move(boost::urls::url_view src, boost::urls::url_view dst) const;

  // Applies the edits under the document's exclusive lock, then emits `on_change` with no lock held. An
  // empty list does nothing at all (no version change); so does an unknown URL.
  void change_content(boost::urls::url_view url, std::span<const TextDocumentEditUtf8> edits,
                      std::optional<std::uint64_t> version = std::nullopt) const;
  void change_content(boost::urls::url_view url, std::span<const TextDocumentEditUtf16> edits,
                      std::optional<std::uint64_t> version = std::nullopt) const;
  void change_content(boost::urls::url_view url, std::span<const TextDocumentEditUtf32> edits,
                      std::optional<std::uint64_t> version = std::nullopt) const;

  void will_save(boost::urls::url_view url, protocol::TextDocumentSaveReason reason) const;
  void save(boost::urls::url_view url) const;
  // The handler's edits for the document; empty without a handler (the URL is then not looked up) or
  // for an unknown URL.
  TextEdits will_save_wait_until(boost::urls::url_view url, protocol::TextDocumentSaveReason reason) const;
  // Replaces the handler; an empty one removes it.
  void set_will_save_wait_until(WillSaveWaitUntil handler) const;

  // Handles that share the registry's signals, for connecting slots.
  ChangeSignal on_open() const;
  ChangeSignal on_change() const;
  ChangeSignal on_close() const;
  MoveSignal on_move() const;
  ChangeSignal on_save() const;
  WillSaveSignal on_will_save() const;

  // Visit every entry, in no defined order.
  void visit_documents(fs::FunctionRef<void(const shared_text_document_t&)> visitor) const;
  void visit_urls(fs::FunctionRef<void(const boost::urls::url&)> visitor) const;
  void visit(fs::FunctionRef<void(const boost::urls::url&, const shared_text_document_t&)> visitor) const;

 private:
  struct Impl;
  explicit TextDocuments(std::shared_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
  template <class Tag>
  void change_edits(boost::urls::url_view url, std::span<const TextDocumentEdit<Tag>> edits,
                    std::optional<std::uint64_t> version) const;

  std::shared_ptr<Impl> impl_;
};

}  // namespace norvex

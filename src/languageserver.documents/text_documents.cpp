#include "languageserver.documents/text_documents.hpp"

#include <memory_resource>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "core/concurrent_flat_map.hpp"
#include "core/contract.hpp"
#include "languageserver.documents/url_key.hpp"

namespace norvex {

namespace {

// The URL as entered is kept beside the document: keys are its normalised text.
struct Entry {
  boost::urls::url url;
  shared_text_document_t document;
};

using DocumentMap =
    ConcurrentFlatMap<std::pmr::string, Entry, UrlKeyHash, std::equal_to<>,
                      std::pmr::polymorphic_allocator<std::pair<const std::pmr::string, Entry>>>;

struct Key {
  explicit Key(boost::urls::url_view url) { write_url_key(buffer, url); }
  std::string_view view() const noexcept { return {buffer.data(), buffer.size()}; }
  UrlKeyBuffer buffer;
};

}  // namespace

struct TextDocuments::Impl {
  using MakeDocument = shared_text_document_t (*)(TextDocumentData);
  using MakeMovedDocument = shared_text_document_t (*)(boost::urls::url, TextDocument&&);

  Impl(MakeDocument make, MakeMovedDocument make_moved, const std::type_info& type)
      : make_document(make),
        make_moved_document(make_moved),
        mutex_type(type),
        documents(DocumentMap::allocator_type(&pool)) {}

  std::pmr::string key_of(boost::urls::url_view url) {
    const Key key(url);
    return std::pmr::string(key.view(), &pool);
  }

  // Enters the document under the URL, keeping an existing entry and its URL; true when it was new.
  bool enter(boost::urls::url_view url, const shared_text_document_t& document) {
    return documents.try_emplace_or_visit(key_of(url), Entry{boost::urls::url(url), document},
                                          [&](auto& element) { element.second.document = document; });
  }

  std::optional<shared_text_document_t> find(boost::urls::url_view url) const {
    std::optional<shared_text_document_t> found;
    const Key key(url);
    documents.cvisit(key.view(), [&](const auto& element) {
      if (element.second.document) found = element.second.document;
    });
    return found;
  }

  std::optional<shared_text_document_t> take(boost::urls::url_view url) {
    std::optional<shared_text_document_t> taken;
    const Key key(url);
    documents.erase_if(key.view(), [&](auto& element) {
      if (element.second.document) taken = std::move(element.second.document);
      return true;
    });
    return taken;
  }

  const MakeDocument make_document;
  const MakeMovedDocument make_moved_document;
  const std::type_info& mutex_type;
  std::pmr::synchronized_pool_resource pool;
  DocumentMap documents;
  ChangeSignal on_change;
  ChangeSignal on_open;
  ChangeSignal on_close;
  MoveSignal on_move;
  ChangeSignal on_save;
  WillSaveSignal on_will_save;
  mutable std::mutex handler_mutex;
  std::shared_ptr<const WillSaveWaitUntil> will_save_wait_until_handler;
};

TextDocuments TextDocuments::create_st() {
  return TextDocuments(std::make_shared<Impl>(static_cast<Impl::MakeDocument>(&make_text_document_st),
                                              static_cast<Impl::MakeMovedDocument>(&make_text_document_st),
                                              typeid(noop_mutex)));
}

TextDocuments TextDocuments::create_mt() {
  return TextDocuments(std::make_shared<Impl>(static_cast<Impl::MakeDocument>(&make_text_document_mt),
                                              static_cast<Impl::MakeMovedDocument>(&make_text_document_mt),
                                              typeid(std::shared_mutex)));
}

const std::type_info& TextDocuments::mutex_type() const noexcept { return impl_->mutex_type; }

std::optional<shared_text_document_t> TextDocuments::find(boost::urls::url_view url) const {
  return impl_->find(url);
}

shared_text_document_t TextDocuments::open(TextDocumentData data) const {
  const boost::urls::url url = data.url;
  shared_text_document_t document = impl_->make_document(std::move(data));
  impl_->enter(url, document);
  impl_->on_open(TextDocumentChangeEvent{document});
  impl_->on_change(TextDocumentChangeEvent{document});
  return document;
}

shared_text_document_t TextDocuments::open(boost::urls::url url, StringID language, std::pmr::string content,
                                           std::uint64_t version) const {
  return open(TextDocumentData{std::move(url), std::move(language), std::move(content), version, nullptr});
}

bool TextDocuments::insert_or_assign(gsl::not_null<shared_text_document_t> text) const {
  NORVEX_PRECONDITION(text->mutex().mutex_type() == this->mutex_type());
  // The URL of a text document never changes, so it is read without the document's lock.
  const bool inserted = impl_->enter(text->unsafe_get().url(), text.get());
  if (inserted) impl_->on_open(TextDocumentChangeEvent{text});
  impl_->on_change(TextDocumentChangeEvent{text});
  return inserted;
}

std::pair<shared_text_document_t, bool> TextDocuments::find_or_open(
    boost::urls::url_view url, StringID language, fs::FunctionRef<PartialTextDocumentData()> data) const {
  Impl& impl = *impl_;
  const auto make = [&] {
    PartialTextDocumentData partial = data();
    return impl.make_document(TextDocumentData{boost::urls::url(url), language, std::move(partial.content),
                                               partial.version, partial.syntax_tree});
  };
  shared_text_document_t result;
  // Converts to the new entry only when the map constructs one, that is when the URL is absent.
  struct NewEntry {
    operator Entry() const {
      *created = make_entry();
      return Entry{boost::urls::url(url), *created};
    }
    boost::urls::url_view url;
    const decltype(make)& make_entry;
    shared_text_document_t* created;
  };

  shared_text_document_t replaced;
  bool opened = true;
  impl.documents.try_emplace_or_visit(impl.key_of(url), NewEntry{url, make, &result}, [&](auto& element) {
    auto& document = element.second.document;
    // The language of a text document never changes, so it is read without the document's lock.
    if (document && document->unsafe_get().language_id() == language) {
      result = document;
      opened = false;
      return;
    }
    result = make();
    replaced = std::exchange(document, result);
  });
  if (!opened) return {result, false};
  if (replaced) impl.on_close(TextDocumentChangeEvent{replaced});
  impl.on_open(TextDocumentChangeEvent{result});
  impl.on_change(TextDocumentChangeEvent{result});
  return {result, true};
}

std::optional<shared_text_document_t> TextDocuments::close(boost::urls::url_view url) const {
  auto document = impl_->take(url);
  if (document) impl_->on_close(TextDocumentChangeEvent{*document});
  return document;
}

std::optional<shared_text_document_t> TextDocuments::move(boost::urls::url_view src,
                                                          boost::urls::url_view dst) const {
  auto old_document = impl_->take(src);
  if (!old_document) return std::nullopt;
  shared_text_document_t moved;
  {
    auto guard = (*old_document)->lock();
    moved = impl_->make_moved_document(boost::urls::url(dst), std::move(*guard));
  }
  impl_->enter(dst, moved);
  const TextDocumentMoveEvent event{(*old_document)->unsafe_get().url(), moved->unsafe_get().url(), moved};
  impl_->on_move(event);
  return moved;
}

template <class Tag>
void TextDocuments::change_edits(boost::urls::url_view url, std::span<const TextDocumentEdit<Tag>> edits,
                                 std::optional<std::uint64_t> version) const {
  if (edits.empty()) return;
  auto document = impl_->find(url);
  if (!document) return;
  {
    auto guard = (*document)->lock();
    guard->update(edits, version);
  }
  impl_->on_change(TextDocumentChangeEvent{*document});
}

void TextDocuments::change_content(boost::urls::url_view url, std::span<const TextDocumentEditUtf8> edits,
                                   std::optional<std::uint64_t> version) const {
  change_edits(url, edits, version);
}
void TextDocuments::change_content(boost::urls::url_view url, std::span<const TextDocumentEditUtf16> edits,
                                   std::optional<std::uint64_t> version) const {
  change_edits(url, edits, version);
}
void TextDocuments::change_content(boost::urls::url_view url, std::span<const TextDocumentEditUtf32> edits,
                                   std::optional<std::uint64_t> version) const {
  change_edits(url, edits, version);
}

void TextDocuments::will_save(boost::urls::url_view url, protocol::TextDocumentSaveReason reason) const {
  if (auto document = impl_->find(url)) impl_->on_will_save(TextDocumentWillSaveEvent{*document, reason});
}

void TextDocuments::save(boost::urls::url_view url) const {
  if (auto document = impl_->find(url)) impl_->on_save(TextDocumentChangeEvent{*document});
}

TextDocuments::TextEdits TextDocuments::will_save_wait_until(boost::urls::url_view url,
                                                             protocol::TextDocumentSaveReason reason) const {
  std::shared_ptr<const WillSaveWaitUntil> handler;
  {
    std::scoped_lock lock(impl_->handler_mutex);
    handler = impl_->will_save_wait_until_handler;
  }
  if (!handler) return {};
  auto document = impl_->find(url);
  if (!document) return {};
  return (*handler)(TextDocumentWillSaveEvent{*document, reason});
}

void TextDocuments::set_will_save_wait_until(WillSaveWaitUntil handler) const {
  auto shared = handler ? std::make_shared<const WillSaveWaitUntil>(std::move(handler)) : nullptr;
  std::scoped_lock lock(impl_->handler_mutex);
  impl_->will_save_wait_until_handler = std::move(shared);
}

TextDocuments::ChangeSignal TextDocuments::on_open() const { return impl_->on_open; }
TextDocuments::ChangeSignal TextDocuments::on_change() const { return impl_->on_change; }
TextDocuments::ChangeSignal TextDocuments::on_close() const { return impl_->on_close; }
TextDocuments::MoveSignal TextDocuments::on_move() const { return impl_->on_move; }
TextDocuments::ChangeSignal TextDocuments::on_save() const { return impl_->on_save; }
TextDocuments::WillSaveSignal TextDocuments::on_will_save() const { return impl_->on_will_save; }

void TextDocuments::visit_documents(fs::FunctionRef<void(const shared_text_document_t&)> visitor) const {
  impl_->documents.cvisit_all([&](const auto& element) {
    if (element.second.document) visitor(element.second.document);
  });
}

void TextDocuments::visit_urls(fs::FunctionRef<void(const boost::urls::url&)> visitor) const {
  impl_->documents.cvisit_all([&](const auto& element) {
    if (element.second.document) visitor(element.second.url);
  });
}

void TextDocuments::visit(
    fs::FunctionRef<void(const boost::urls::url&, const shared_text_document_t&)> visitor) const {
  impl_->documents.cvisit_all([&](const auto& element) {
    if (element.second.document) visitor(element.second.url, element.second.document);
  });
}

}  // namespace norvex

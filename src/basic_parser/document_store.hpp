#pragma once
// The document store: the model documents of one language-server instance keyed by URL, for any number
// of threads at once. `Documents<BasicDocument>` is the interface (find, create, insert, move, remove,
// visit), itself a `DocumentRegistry` whose `get` the IDE workspace implements too; `GenericDocuments`
// is the implementation, a shared handle to one URL map and one table of registered languages, each
// language with the factory that makes its documents. Documents travel as handles: one reference on
// the document with its lock reference.
//
// Two spellings of one URL (case of scheme and host, needless percent-encodings, dot segments) name one
// entry; the entry keeps the URL as it was given. Languages are registered before the store is shared:
// the language table has no lock.

#include <boost/url/url.hpp>
#include <boost/url/url_view_base.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>

#include "basic_parser/document.hpp"
#include "core/result.hpp"
#include "core/string_id.hpp"
#include "fs/function_ref.hpp"

namespace norvex {

// The readiness of a document that a caller of `get` waits for.
enum class RequestLevel : std::uint8_t { Parsed = 0, Built = 1, Validated = 2 };

// The build state that a level requires: Parsed, Built, Validated.
BuildState required_build_state(RequestLevel level) noexcept;
// The level that a build state reaches; none for None and Changed.
std::optional<RequestLevel> reached_request_level(BuildState state) noexcept;

// The one operation shared by the store and the IDE workspace: the document at a URL, once it reached
// the level.
template <class H>
class DocumentRegistry {
 public:
  virtual ~DocumentRegistry() = default;
  virtual result<std::optional<H>> get(const boost::urls::url_view_base& url, RequestLevel level) = 0;
};

template <class D>
class Documents;

template <>
class Documents<BasicDocument> : public DocumentRegistry<basic_shared_document_t> {
 public:
  using handle_type = basic_shared_document_t;
  using url_type = boost::urls::url_view_base;

  // A copy of the stored handle.
  virtual std::optional<handle_type> find(const url_type& url) const = 0;
  virtual bool has_language(const StringID& language) const noexcept = 0;
  // Creates and stores the document at the options' URL; std::runtime_error when the URL is taken.
  virtual handle_type create(const DocumentOptions& options) = 0;
  // The document at the options' URL and false, or a new one and true. The language's factory runs on
  // every call; its document is discarded when the URL is taken.
  virtual std::pair<handle_type, bool> find_or_create(const DocumentOptions& options) = 0;
  // Stores an existing document under `url`, drops its entry under its current URL and gives it the new
  // URL; empty when it is stored at `url` already. Takes the document's exclusive lock: the caller must
  // not hold it.
  virtual std::optional<handle_type> insert(handle_type document, const url_type& url) = 0;
  // Re-keys the entry at `from` to `to` and gives the document its new URL (taking its exclusive lock);
  // empty when the URLs are equal or nothing is stored at `from`.
  virtual std::optional<handle_type> move(const url_type& from, const url_type& to) = 0;
  virtual bool contains(const url_type& url) const = 0;
  // Takes the entry out; the store's reference moves to the caller.
  virtual std::optional<handle_type> remove(const url_type& url) = 0;
  // As `remove`, only when the predicate, run while the entry is locked, returns true.
  virtual std::optional<handle_type> remove_if(const url_type& url,
                                               fs::FunctionRef<bool(const handle_type&)> predicate) = 0;
  // Calls the function with every entry's stored URL and a copy of its handle; returns the number of
  // calls. Functions run while a part of the map is locked for reading: they must not add, take out or
  // re-key entries of this store.
  virtual std::size_t visit(fs::FunctionRef<void(const url_type&, handle_type)> function) const = 0;
  // Stops at the first false; true when every entry was visited.
  virtual bool visit_while(fs::FunctionRef<bool(const url_type&, handle_type)> function) const = 0;
};

// Makes a new document of a language, together with its lock.
using DocumentFactory = basic_shared_document_t (*)(const DocumentOptions&);

struct LanguageOptions {
  DocumentFactory factory = nullptr;
  // The model type of the language's documents, as `BasicDocument::model_type` reports it.
  const std::type_info* model_type = nullptr;
  // The lock type of its documents: std::shared_mutex for shared documents, noop_mutex otherwise.
  const std::type_info* lock_type = nullptr;

  friend bool operator==(const LanguageOptions& a, const LanguageOptions& b) noexcept;
};

class GenericDocuments final : public Documents<BasicDocument> {
 public:
  class Impl;

  GenericDocuments();
  GenericDocuments(const StringID& language, const LanguageOptions& options);
  ~GenericDocuments() override;

  // Registers a language; again with the same options does nothing, with others it throws
  // std::runtime_error. Not while any other operation of the store runs.
  void register_language(const StringID& language, const LanguageOptions& options);
  std::optional<const std::type_info*> language_model_type(const StringID& language) const;
  std::optional<const std::type_info*> language_lock_type(const StringID& language) const;
  // True when every registered language has this model type (also when none is registered).
  bool all_languages_have_model_type(const std::type_info& model_type) const;
  // A further owner of the store's state.
  std::shared_ptr<Documents<BasicDocument>> shared() const;

  // Completes at once with `find`; this store ignores the level.
  result<std::optional<handle_type>> get(const url_type& url, RequestLevel level) override;
  std::optional<handle_type> find(const url_type& url) const override;
  bool has_language(const StringID& language) const noexcept override;
  handle_type create(const DocumentOptions& options) override;
  std::pair<handle_type, bool> find_or_create(const DocumentOptions& options) override;
  std::optional<handle_type> insert(handle_type document, const url_type& url) override;
  std::optional<handle_type> move(const url_type& from, const url_type& to) override;
  bool contains(const url_type& url) const override;
  std::optional<handle_type> remove(const url_type& url) override;
  std::optional<handle_type> remove_if(const url_type& url,
                                       fs::FunctionRef<bool(const handle_type&)> predicate) override;
  std::size_t visit(fs::FunctionRef<void(const url_type&, handle_type)> function) const override;
  bool visit_while(fs::FunctionRef<bool(const url_type&, handle_type)> function) const override;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace norvex

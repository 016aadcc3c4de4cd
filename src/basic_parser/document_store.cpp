#include "basic_parser/document_store.hpp"

#include <fmt/format.h>

#include <boost/unordered/unordered_flat_map.hpp>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/concurrent_flat_map.hpp"
#include "languageserver.documents/url_key.hpp"

namespace norvex {

BuildState required_build_state(RequestLevel level) noexcept {
  switch (level) {
    case RequestLevel::Parsed:
      return BuildState::Parsed;
    case RequestLevel::Built:
      return BuildState::Built;
    case RequestLevel::Validated:
      break;
  }
  return BuildState::Validated;
}

std::optional<RequestLevel> reached_request_level(BuildState state) noexcept {
  switch (state) {
    case BuildState::None:
    case BuildState::Changed:
      return std::nullopt;
    case BuildState::Parsed:
      return RequestLevel::Parsed;
    case BuildState::Indexed:
    case BuildState::Built:
      return RequestLevel::Built;
    case BuildState::Validated:
      break;
  }
  return RequestLevel::Validated;
}

namespace {

bool same_type(const std::type_info* a, const std::type_info* b) noexcept {
  return a == b || (a != nullptr && b != nullptr && *a == *b);
}

// The normalised text under which a URL is stored. Boost.URL 1.81 hashes URLs without the
// normalisation its comparison applies, so equal URLs could land in different slots: the map is keyed by
// the normalised text instead, hashed and compared as text.
class UrlKey {
 public:
  explicit UrlKey(const boost::urls::url_view_base& url) {
    write_url_key(buffer_, boost::urls::url_view(url));
  }
  std::string_view view() const noexcept { return {buffer_.data(), buffer_.size()}; }
  friend bool operator==(const UrlKey& a, const UrlKey& b) noexcept { return a.view() == b.view(); }

 private:
  UrlKeyBuffer buffer_;
};

[[noreturn]] void throw_exists(const boost::urls::url_view_base& url) {
  throw std::runtime_error(fmt::format("Document at {} already exists.", std::string_view(url.buffer())));
}

}  // namespace

bool operator==(const LanguageOptions& a, const LanguageOptions& b) noexcept {
  return a.factory == b.factory && same_type(a.model_type, b.model_type) &&
         same_type(a.lock_type, b.lock_type);
}

class GenericDocuments::Impl final : public Documents<BasicDocument> {
 public:
  void register_language(const StringID& language, const LanguageOptions& options) {
    const auto [it, inserted] = languages_.try_emplace(language, options);
    if (!inserted && !(it->second == options)) {
      throw std::runtime_error(
          fmt::format("Language {:?} is already registered with different options", language.view()));
    }
  }

  const LanguageOptions* language(const StringID& id) const noexcept {
    const auto it = languages_.find(id);
    return it == languages_.end() ? nullptr : &it->second;
  }

  bool all_languages_have_model_type(const std::type_info& model_type) const {
    for (const auto& [id, options] : languages_)
      if (!same_type(options.model_type, &model_type)) return false;
    return true;
  }

  result<std::optional<handle_type>> get(const url_type& url, RequestLevel) override {
    try {
      return make_ready_result<std::optional<handle_type>>(find(url));
    } catch (...) {
      return make_exceptional_result<std::optional<handle_type>>(std::current_exception());
    }
  }

  std::optional<handle_type> find(const url_type& url) const override {
    std::optional<handle_type> found;
    map_.cvisit(UrlKey(url).view(), [&](const auto& entry) { found = entry.second.document; });
    return found;
  }

  bool has_language(const StringID& id) const noexcept override { return language(id) != nullptr; }

  handle_type create(const DocumentOptions& options) override {
    auto [document, created] = find_or_create(options);
    if (created) return std::move(document);
    boost::urls::url existing;
    {
      auto locked = document.lock_shared();
      existing = (*locked)->url();
    }
    throw_exists(existing);
  }

  std::pair<handle_type, bool> find_or_create(const DocumentOptions& options) override {
    const LanguageOptions* registered = language(options.language);
    if (registered == nullptr) {
      throw std::invalid_argument(fmt::format("Language {:?} is not registered", options.language.view()));
    }
    handle_type candidate = registered->factory(options);
    std::pair<handle_type, bool> result{candidate, true};
    const UrlKey key(options.url);
    result.second =
        map_.try_emplace_or_cvisit(std::string(key.view()), options.url, std::move(candidate),
                                   [&](const auto& entry) { result.first = entry.second.document; });
    // A candidate that lost to a stored document dies here, with no lock of the store held.
    return result;
  }

  std::optional<handle_type> insert(handle_type document, const url_type& url) override {
    BasicDocument* const target = document.unsafe_get().get();
    const UrlKey key(url);
    bool same = false;
    const bool inserted = map_.try_emplace_or_cvisit(
        std::string(key.view()), boost::urls::url(url), document,
        [&](const auto& entry) { same = entry.second.document.unsafe_get().get() == target; });
    if (!inserted) {
      if (same) return std::nullopt;
      throw_exists(url);
    }
    auto locked = document.lock();
    const UrlKey previous((*locked)->url());
    // A document whose own URL already names `url` but was stored elsewhere (or nowhere) keeps the
    // entry just made.
    if (!(previous == key)) {
      map_.erase_if(previous.view(),
                    [&](const auto& entry) { return entry.second.document.unsafe_get().get() == target; });
    }
    (*locked)->set_url(boost::urls::url(url));
    locked.unlock();
    return std::optional<handle_type>(std::move(document));
  }

  std::optional<handle_type> move(const url_type& from, const url_type& to) override {
    const UrlKey from_key(from);
    const UrlKey to_key(to);
    if (from_key == to_key) return std::nullopt;
    std::optional<handle_type> moving;
    map_.erase_if(from_key.view(), [&](auto& entry) {
      moving.emplace(std::move(entry.second.document));
      return true;
    });
    if (!moving) return std::nullopt;

    // The document takes its new URL, as `insert` gives it, so that a later `insert` drops the new entry
    // and not one under the URL it came from. It is renamed while no entry holds it, so whoever finds it
    // under `to` sees the new URL.
    const boost::urls::url previous = rename(*moving, boost::urls::url(to));
    if (map_.try_emplace(std::string(to_key.view()), boost::urls::url(to), *moving)) return moving;
    rename(*moving, previous);
    if (map_.try_emplace(std::string(from_key.view()), boost::urls::url(from), std::move(*moving)))
      throw_exists(to);
    throw std::runtime_error(fmt::format(
        "Internal error: moved from document slot at {} was occupied before it could be restored.",
        std::string_view(from.buffer())));
  }

  bool contains(const url_type& url) const override { return map_.contains(UrlKey(url).view()); }

  std::optional<handle_type> remove(const url_type& url) override {
    return remove_if(url, [](const handle_type&) { return true; });
  }

  std::optional<handle_type> remove_if(const url_type& url,
                                       fs::FunctionRef<bool(const handle_type&)> predicate) override {
    std::optional<handle_type> removed;
    map_.erase_if(UrlKey(url).view(), [&](auto& entry) {
      if (!predicate(std::as_const(entry.second.document))) return false;
      removed.emplace(std::move(entry.second.document));
      return true;
    });
    return removed;
  }

  std::size_t visit(fs::FunctionRef<void(const url_type&, handle_type)> function) const override {
    return map_.cvisit_all([&](const auto& entry) { function(entry.second.url, entry.second.document); });
  }

  bool visit_while(fs::FunctionRef<bool(const url_type&, handle_type)> function) const override {
    bool going = true;
    map_.cvisit_all([&](const auto& entry) {
      if (going) going = function(entry.second.url, entry.second.document);
    });
    return going;
  }

 private:
  // Gives the document a new URL under its exclusive lock; returns the old one.
  static boost::urls::url rename(handle_type& document, boost::urls::url url) {
    auto locked = document.lock();
    boost::urls::url previous = (*locked)->url();
    (*locked)->set_url(std::move(url));
    return previous;
  }

  struct Entry {
    Entry(boost::urls::url url, handle_type document) : url(std::move(url)), document(std::move(document)) {}
    // The URL as it was given when the entry was made.
    boost::urls::url url;
    handle_type document;
  };

  ConcurrentFlatMap<std::string, Entry, UrlKeyHash, std::equal_to<>> map_;
  boost::unordered_flat_map<StringID, LanguageOptions, std::hash<StringID>> languages_;
};

GenericDocuments::GenericDocuments() : impl_(std::make_shared<Impl>()) {}

GenericDocuments::GenericDocuments(const StringID& language, const LanguageOptions& options)
    : GenericDocuments() {
  register_language(language, options);
}

GenericDocuments::~GenericDocuments() = default;

void GenericDocuments::register_language(const StringID& language, const LanguageOptions& options) {
  impl_->register_language(language, options);
}

std::optional<const std::type_info*> GenericDocuments::language_model_type(const StringID& language) const {
  const LanguageOptions* options = impl_->language(language);
  if (options == nullptr) return std::nullopt;
  return options->model_type;
}

std::optional<const std::type_info*> GenericDocuments::language_lock_type(const StringID& language) const {
  const LanguageOptions* options = impl_->language(language);
  if (options == nullptr) return std::nullopt;
  return options->lock_type;
}

bool GenericDocuments::all_languages_have_model_type(const std::type_info& model_type) const {
  return impl_->all_languages_have_model_type(model_type);
}

std::shared_ptr<Documents<BasicDocument>> GenericDocuments::shared() const { return impl_; }

result<std::optional<GenericDocuments::handle_type>> GenericDocuments::get(const url_type& url,
                                                                           RequestLevel level) {
  return impl_->get(url, level);
}
std::optional<GenericDocuments::handle_type> GenericDocuments::find(const url_type& url) const {
  return impl_->find(url);
}
bool GenericDocuments::has_language(const StringID& language) const noexcept {
  return impl_->has_language(language);
}
GenericDocuments::handle_type GenericDocuments::create(const DocumentOptions& options) {
  return impl_->create(options);
}
std::pair<GenericDocuments::handle_type, bool> GenericDocuments::find_or_create(
    const DocumentOptions& options) {
  return impl_->find_or_create(options);
}
std::optional<GenericDocuments::handle_type> GenericDocuments::insert(handle_type document,
                                                                      const url_type& url) {
  return impl_->insert(std::move(document), url);
}
std::optional<GenericDocuments::handle_type> GenericDocuments::move(const url_type& from,
                                                                    const url_type& to) {
  return impl_->move(from, to);
}
bool GenericDocuments::contains(const url_type& url) const { return impl_->contains(url); }
std::optional<GenericDocuments::handle_type> GenericDocuments::remove(const url_type& url) {
  return impl_->remove(url);
}
std::optional<GenericDocuments::handle_type> GenericDocuments::remove_if(
    const url_type& url, fs::FunctionRef<bool(const handle_type&)> predicate) {
  return impl_->remove_if(url, predicate);
}
std::size_t GenericDocuments::visit(fs::FunctionRef<void(const url_type&, handle_type)> function) const {
  return impl_->visit(function);
}
bool GenericDocuments::visit_while(fs::FunctionRef<bool(const url_type&, handle_type)> function) const {
  return impl_->visit_while(function);
}

}  // namespace norvex

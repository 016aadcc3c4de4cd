// The workspace's document operations: opens with move detection, edits, closes (delayed, quick and
// immediate), saves, creation and re-reading from disk, moves, and the accessors.

#include "basic_ide/workspace/workspace_manager.hpp"

#include <algorithm>
#include <boost/url/url_view.hpp>
#include <coroutine>
#include <functional>
#include <string_view>
#include <utility>

#include "fs/files.hpp"
#include "fs/paths.hpp"
#include "languageserver.documents/url_key.hpp"

namespace norvex::ide {
namespace {

using std::chrono::milliseconds;
using Handle = WorkspaceManager::Handle;

// A close right after the open that armed the timer drops the document at once.
constexpr std::chrono::nanoseconds quick_close_window{1'999'999};

std::string_view tier_name(DocumentTier tier) {
  switch (tier) {
    case DocumentTier::StandardLibrary:
      return "StandardLibrary";
    case DocumentTier::External:
      return "External";
    case DocumentTier::Project:
      return "Project";
  }
  return "unknown";
}

std::string_view without_fragment(const boost::urls::url_view_base& url) {
  const std::string_view text(url.buffer());
  return text.substr(0, text.find('#'));
}

bool same_document(const Handle& a, const Handle& b) { return HandleEqual{}(a, b); }

bool same_url(boost::urls::url_view a, boost::urls::url_view b) {
  UrlKeyBuffer first;
  UrlKeyBuffer second;
  write_url_key(first, a);
  write_url_key(second, b);
  return std::string_view(first.data(), first.size()) == std::string_view(second.data(), second.size());
}

bool is_file_url(const boost::urls::url_view_base& url) {
  return !url.has_scheme() || url.scheme_id() == boost::urls::scheme::file;
}

// Runs a step on the pipeline executor's workers and resumes the awaiting coroutine on the coroutine
// executor, with the step's failure.
struct OnWorkers {
  const Executor* executor;
  std::shared_ptr<coro::AsyncExecutor> resume_on;
  std::function<void()> step;
  std::exception_ptr error;
  bool interrupted = false;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> coroutine) {
    executor->silent_async([this, coroutine] {
      try {
        step();
      } catch (...) {
        error = std::current_exception();
      }
      // The frame that holds this awaitable may be gone once the resumption is queued.
      norvex::detail::schedule_resumption(resume_on, coroutine, &interrupted);
    });
  }
  void await_resume() const {
    if (interrupted) norvex::detail::throw_broken_task();
    if (error) std::rethrow_exception(error);
  }
};

std::pmr::string read_url(const boost::urls::url_view_base& url) {
  fs::ScratchBuffer buffer;
  const std::string_view path = fs::detail::url_to_utf8_path(buffer, boost::urls::url_view(url));
  return fs::read_file_to_string_or_throw(fs::PathHandle(), fs::PathView(path),
                                          std::pmr::get_default_resource());
}

struct Opened {
  bool build = false;
  Handle handle;
  shared_text_document_t text;
};

void request_move(WorkspaceManagerInternal& m, DocumentMove move) {
  std::lock_guard lock(m.write_mutex);
  if (m.write_data.building) {
    m.write_data.moves.push_back(std::move(move));
  } else {
    m.move_document(m.write_data, move);
  }
}

void write(WorkspaceManagerInternal& m, const Handle& handle, bool is_new) {
  if (is_new) m.tracked.try_emplace(handle, nullptr, false, m.target_of(*handle.unsafe_get()));
  m.request_write();
}

Opened open_document(WorkspaceManagerInternal& m, TextDocumentData data, DocumentTier tier) {
  DocumentOptions options;
  options.url = data.url;
  options.language = data.language;
  options.tier = tier;
  auto [handle, inserted] = m.features.documents->find_or_create(options);
  auto [text, opened] = m.features.text_documents->find_or_open(data.url, data.language, [&] {
    return PartialTextDocumentData{data.version, std::move(data.content), data.syntax_tree};
  });
  Opened result{true, handle, text};
  if (inserted) {
    if (m.features.logger) {
      m.features.logger->debug("Opened new document {} ({}) at {}", without_fragment(data.url),
                               tier_name(tier), static_cast<const void*>(handle.unsafe_get().get()));
    }
    handle.lock().get()->set_text_document(text);
    return result;
  }
  if (opened) {
    bool other_language = false;
    bool other_url = false;
    bool other_text = false;
    {
      auto document = handle.lock_shared();
      other_language = document.get()->language() != text->lock_shared()->language_id();
      other_url = !same_url(document.get()->url(), data.url);
      other_text = document.get()->text_document() != text;
    }
    if (other_language || other_url) {
      request_move(m, DocumentMove{handle, text, other_url ? std::optional(data.url) : std::nullopt,
                                   other_language ? std::optional(data.language) : std::nullopt});
    } else if (other_text) {
      // The registry's text is the one edits reach: the document must build from it.
      handle.lock().get()->set_text_document(text);
    }
    return result;
  }
  const bool same_text = text->lock_shared()->text() == std::string_view(data.content);
  if (same_text) {
    result.build = handle.unsafe_get()->build_state() < BuildState::Built;
    return result;
  }
  const TextDocumentEditUtf8 edit{std::string_view(data.content), std::nullopt};
  m.get_or_insert(data.url, [&](TrackedDocument& entry) {
    WorkspaceManagerInternal::record_edits(entry, data.version, std::span(&edit, 1));
  });
  return result;
}

void close_completion(WorkspaceManagerInternal& m, const PendingOpen& record, bool immediate) {
  if (record.document) {
    bool removed = false;
    m.open_documents.erase_if(*record.document, [&](auto& entry) {
      OpenDocument& open = entry.second;
      if (open.text_document != record.text_document ||
          !(immediate || open.opened_at == record.opened_at || open.closing))
        return false;
      open.timer.cancel();
      removed = true;
      return true;
    });
    if (removed) m.untrack(record.document->unsafe_get());
  }
  if (record.text_document) m.closed->emit(TextDocumentChangeEvent{record.text_document});
}

void insert_open_entry(WorkspaceManagerInternal& m, const Handle& handle,
                       const shared_text_document_t& text) {
  m.open_documents.try_emplace(handle, text, std::optional(handle), false, m.features.timers->now(),
                               coro::Timer());
}

// The closing entry that an open of the same language and text takes over: its document must still be
// stored under its own URL, and the opened URL must be free or hold that document.
std::optional<PendingOpen> take_closing(WorkspaceManagerInternal& m, const TextDocumentData& data) {
  std::vector<PendingOpen> candidates;
  m.open_documents.cvisit_all([&](const auto& entry) {
    const OpenDocument& open = entry.second;
    if (!open.closing || !open.text_document || !open.document) return;
    auto text = open.text_document->lock_shared();
    if (text->language_id() != data.language || text->text() != std::string_view(data.content)) return;
    candidates.push_back(PendingOpen{open.text_document, open.document, true, open.opened_at});
  });
  if (candidates.empty()) return std::nullopt;
  // The most recently closed document is the one the editor renamed.
  std::ranges::stable_sort(
      candidates, [](const PendingOpen& a, const PendingOpen& b) { return a.opened_at > b.opened_at; });
  const std::optional<Handle> occupant = m.features.documents->find(data.url);
  for (PendingOpen& candidate : candidates) {
    if (occupant && !same_document(*occupant, *candidate.document)) continue;
    boost::urls::url own;
    {
      auto document = candidate.document->lock_shared();
      own = document.get()->url();
    }
    const std::optional<Handle> stored = m.features.documents->find(own);
    if (!stored || !same_document(*stored, *candidate.document)) continue;
    bool taken = false;
    m.open_documents.erase_if(*candidate.document, [&](auto& entry) {
      OpenDocument& open = entry.second;
      if (!open.closing || open.text_document != candidate.text_document ||
          open.opened_at != candidate.opened_at)
        return false;
      open.timer.cancel();
      taken = true;
      return true;
    });
    if (taken) return std::move(candidate);
  }
  return std::nullopt;
}

std::optional<Handle> reopen_moved(WorkspaceManagerInternal& m, const Handle& handle,
                                   const boost::urls::url_view_base& to) {
  boost::urls::url from;
  {
    auto document = handle.lock_shared();
    from = document.get()->url();
  }
  if (!m.features.documents->move(from, to)) return std::nullopt;
  std::optional<shared_text_document_t> moved = m.features.text_documents->move(from, to);
  m.features.lifecycle->on_move(from, to);
  shared_text_document_t text = moved ? *moved : nullptr;
  if (!text) {
    shared_text_document_t own;
    {
      auto document = handle.lock_shared();
      own = document.get()->text_document();
    }
    if (own) {
      StringID language;
      PartialTextDocumentData copy;
      {
        auto locked = own->lock_shared();
        language = locked->language_id();
        copy.version = locked->version();
        copy.content = std::pmr::string(locked->text());
      }
      text = m.features.text_documents->find_or_open(to, language, [&] { return std::move(copy); }).first;
    }
  }
  if (text) request_move(m, DocumentMove{handle, text, boost::urls::url(to), std::nullopt});
  insert_open_entry(m, handle, text);
  if (text)
    m.moved->emit(TextDocumentMoveEvent{boost::urls::url_view(from), boost::urls::url_view(to), text});
  return handle;
}

using CreatePredicate = bool (*)(WorkspaceManagerInternal&, const boost::urls::url_view_base&);

result<std::optional<Handle>> create_if(std::shared_ptr<WorkspaceManagerInternal> manager,
                                        boost::urls::url url, StringID language, DocumentTier tier,
                                        CreatePredicate predicate) {
  WorkspaceManagerInternal& m = *manager;
  if (auto found = m.features.documents->find(url)) co_return std::move(*found);
  if (!is_file_url(url) || !predicate(m, url)) co_return std::nullopt;
  std::optional<Handle> created;
  // Named, not a temporary of the await expression: GCC 12 destroys such a temporary twice.
  OnWorkers load{
      &m.features.executor, m.features.coro_executor, [&] {
        std::pmr::string content = read_url(url);
        created =
            open_document(m, TextDocumentData{url, language, std::move(content), 0, nullptr}, tier).handle;
      }};
  co_await load;
  co_return std::move(created);
}

result<std::optional<Handle>> update_contents(std::shared_ptr<WorkspaceManagerInternal> manager,
                                              boost::urls::url url) {
  WorkspaceManagerInternal& m = *manager;
  if (!is_file_url(url)) co_return std::nullopt;
  std::optional<Handle> found = m.features.documents->find(url);
  if (!found) co_return std::nullopt;
  OnWorkers reread{&m.features.executor, m.features.coro_executor, [&] {
                     const std::pmr::string content = read_url(url);
                     bool same = false;
                     {
                       auto document = found->lock_shared();
                       const shared_text_document_t text = document.get()->text_document();
                       same = text && text->lock_shared()->text() == std::string_view(content);
                     }
                     if (same) return;
                     const TextDocumentEditUtf8 edit{std::string_view(content), std::nullopt};
                     m.get_or_insert(url, [&](TrackedDocument& entry) {
                       WorkspaceManagerInternal::record_edits(entry, std::nullopt, std::span(&edit, 1));
                     });
                   }};
  co_await reread;
  co_return std::move(found);
}

std::shared_ptr<WorkspaceManagerInternal> lock_manager(
    const std::shared_ptr<WorkspaceManagerInternal>& impl) {
  std::shared_ptr<WorkspaceManagerInternal> self = impl->weak_from_this().lock();
  if (!self) throw std::bad_weak_ptr();
  return self;
}

template <class T>
result<T> failed(std::exception_ptr error) {
  return make_exceptional_result<T>(std::move(error));
}

}  // namespace

WorkspaceManager::WorkspaceManager(WorkspaceFeatures&& features, const WorkspaceOptions& options)
    : impl_(std::make_shared<WorkspaceManagerInternal>(std::move(features), options)) {
  impl_->connect();
  if (impl_->features.reporter) impl_->features.reporter->initialize(*this);
}

Handle WorkspaceManager::open(TextDocumentData data, DocumentTier tier) {
  WorkspaceManagerInternal& m = *impl_;
  if (std::optional<PendingOpen> closing = take_closing(m, data)) {
    const Handle& handle = *closing->document;
    std::optional<Handle> moved;
    try {
      moved = reopen_moved(m, handle, data.url);
    } catch (const std::runtime_error&) {
      // Another document took the URL meanwhile: the old close completes and the open goes on below.
    }
    if (moved) return std::move(*moved);
    const std::optional<Handle> stored = m.features.documents->find(data.url);
    if (stored && same_document(*stored, handle)) {
      // Opened again at its own URL: the pending close is called off.
      insert_open_entry(m, handle, closing->text_document);
      m.opened->emit(TextDocumentChangeEvent{closing->text_document});
      return handle;
    }
    m.untrack(handle.unsafe_get());
    m.closed->emit(TextDocumentChangeEvent{closing->text_document});
  }
  Opened opened = open_document(m, std::move(data), tier);
  if (!opened.build) {
    m.opened->emit(TextDocumentChangeEvent{opened.text});
    return std::move(opened.handle);
  }
  const auto now = m.features.timers->now();
  OpenDocument entry{opened.text, opened.handle, false, now, coro::Timer()};
  entry.timer = m.features.timers->make_one_shot_timer(
      milliseconds(m.close_delay), m.features.coro_executor,
      [weak = m.weak_from_this(), text = opened.text, handle = opened.handle, now] {
        if (auto self = weak.lock()) self->complete_open(PendingOpen{text, handle, false, now});
      });
  if (!m.open_documents.try_emplace(opened.handle, std::move(entry))) entry.timer.cancel();
  write(m, opened.handle, true);
  return std::move(opened.handle);
}

Handle WorkspaceManager::open(protocol::lsp::TextDocumentItem item, DocumentTier tier) {
  return open(TextDocumentData{std::move(item.uri), StringID(item.languageId), std::move(item.text),
                               static_cast<std::uint64_t>(item.version), nullptr},
              tier);
}

void WorkspaceManager::change(const boost::urls::url_view_base& url,
                              std::span<const TextDocumentEditUtf8> edits,
                              std::optional<std::uint64_t> version) {
  impl_->change(url, version, edits);
}
void WorkspaceManager::change(const boost::urls::url_view_base& url,
                              std::span<const TextDocumentEditUtf16> edits,
                              std::optional<std::uint64_t> version) {
  impl_->change(url, version, edits);
}
void WorkspaceManager::change(const boost::urls::url_view_base& url,
                              std::span<const TextDocumentEditUtf32> edits,
                              std::optional<std::uint64_t> version) {
  impl_->change(url, version, edits);
}

namespace {

std::optional<Handle> close_if(WorkspaceManagerInternal& m, const boost::urls::url_view_base& url,
                               fs::FunctionRef<bool(const Handle&)> condition,
                               std::optional<milliseconds> delay) {
  const auto now = m.features.timers->now();
  std::optional<Handle> quick = m.features.documents->remove_if(url, [&](const Handle& handle) {
    bool erased = false;
    m.open_documents.erase_if(handle, [&](auto& entry) {
      OpenDocument& open = entry.second;
      if (!open.timer || !open.document || !same_document(*open.document, handle) || open.closing ||
          now - open.opened_at > quick_close_window)
        return false;
      open.timer.cancel();
      erased = true;
      return true;
    });
    return erased;
  });
  if (quick) {
    m.untrack(quick->unsafe_get());
    m.features.text_documents->close(url);
    return quick;
  }

  std::optional<Handle> visited;
  std::optional<Handle> erased = m.features.documents->remove_if(url, [&](const Handle& handle) {
    visited = handle;
    if (condition(handle)) return true;
    const WorkspaceDocuments* source = m.features.workspace_documents.get();
    return handle.unsafe_get()->document_tier() == DocumentTier::Project &&
           (source == nullptr || !source->contains(url));
  });
  shared_text_document_t text;
  if (erased) {
    if (auto closed = m.features.text_documents->close(url)) text = std::move(*closed);
  }
  if (!visited) return std::nullopt;
  if (!text) {
    auto document = visited->lock_shared();
    text = document.get()->text_document();
  }
  if (erased) {
    m.close_tracked(erased->unsafe_get());
    if (text) m.removed->emit(TextDocumentChangeEvent{text});
  }
  PendingOpen record{text, visited, true, now};
  const milliseconds wait = delay.value_or(milliseconds(m.close_delay));
  if (wait.count() <= 0) {
    close_completion(m, record, true);
  } else {
    coro::Timer timer = m.features.timers->make_one_shot_timer(wait, m.features.coro_executor,
                                                               [weak = m.weak_from_this(), record] {
                                                                 if (auto self = weak.lock())
                                                                   close_completion(*self, record, false);
                                                               });
    m.open_documents.insert_or_assign(*visited, OpenDocument{text, visited, true, now, std::move(timer)});
  }
  return erased;
}

}  // namespace

std::optional<Handle> WorkspaceManager::close(const protocol::lsp::TextDocumentIdentifier& identifier) {
  return close(identifier.uri);
}

std::optional<Handle> WorkspaceManager::close(const boost::urls::url_view_base& url) {
  WorkspaceManagerInternal& m = *impl_;
  const bool virtual_url = fs::is_virtual_document_url(boost::urls::url_view(url));
  return close_if(
      m, url,
      [&](const Handle& handle) {
        return virtual_url || m.features.lifecycle->can_close(handle.unsafe_get());
      },
      std::nullopt);
}

std::optional<Handle> WorkspaceManager::remove(const boost::urls::url_view_base& url) {
  return close_if(
      *impl_, url, [](const Handle&) { return true; }, milliseconds(0));
}

void WorkspaceManager::save(const protocol::lsp::TextDocumentIdentifier& identifier) { save(identifier.uri); }

void WorkspaceManager::save(const boost::urls::url_view_base& url) {
  impl_->features.text_documents->save(boost::urls::url_view(url));
}

result<std::optional<Handle>> WorkspaceManager::create(const boost::urls::url_view_base& url,
                                                       StringID language, DocumentTier tier) {
  try {
    return create_if(lock_manager(impl_), boost::urls::url(url), language, tier,
                     [](WorkspaceManagerInternal&, const boost::urls::url_view_base&) { return true; });
  } catch (...) {
    return failed<std::optional<Handle>>(std::current_exception());
  }
}

result<std::optional<Handle>> WorkspaceManager::create_in_workspace(const boost::urls::url_view_base& url,
                                                                    StringID language) {
  try {
    return create_if(lock_manager(impl_), boost::urls::url(url), language, DocumentTier::Project,
                     [](WorkspaceManagerInternal& m, const boost::urls::url_view_base& target) {
                       return m.features.workspace_documents &&
                              m.features.workspace_documents->contains(target);
                     });
  } catch (...) {
    return failed<std::optional<Handle>>(std::current_exception());
  }
}

result<std::optional<Handle>> WorkspaceManager::update_contents(const boost::urls::url_view_base& url) {
  try {
    return ide::update_contents(lock_manager(impl_), boost::urls::url(url));
  } catch (...) {
    return failed<std::optional<Handle>>(std::current_exception());
  }
}

std::optional<Handle> WorkspaceManager::move(const boost::urls::url_view_base& from,
                                             const boost::urls::url_view_base& to) {
  WorkspaceManagerInternal& m = *impl_;
  std::optional<Handle> moved = m.features.documents->move(from, to);
  if (!moved) return std::nullopt;
  std::optional<shared_text_document_t> text =
      m.features.text_documents->move(boost::urls::url_view(from), boost::urls::url_view(to));
  m.features.lifecycle->on_move(from, to);
  request_move(m, DocumentMove{*moved, text ? *text : nullptr, boost::urls::url(to), std::nullopt});
  insert_open_entry(m, *moved, text ? *text : nullptr);
  if (text)
    m.moved->emit(TextDocumentMoveEvent{boost::urls::url_view(from), boost::urls::url_view(to), *text});
  return moved;
}

bool WorkspaceManager::is_open(const BasicDocument& document) const {
  bool open = false;
  impl_->open_documents.cvisit(&document, [&](const auto& entry) { open = !entry.second.closing; });
  return open;
}

result<std::optional<Handle>> WorkspaceManager::get(const boost::urls::url_view_base& url,
                                                    RequestLevel level) {
  return impl_->get(url, level);
}

std::span<const WorkspaceFolder> WorkspaceManager::workspace_folders() const {
  return impl_->workspace_folders;
}

void WorkspaceManager::set_workspace_folders(const protocol::lsp::InitializeParams& params) {
  if (params.workspaceFolders) set_workspace_folders(*params.workspaceFolders);
}

void WorkspaceManager::set_workspace_folders(std::span<const WorkspaceFolder> folders) {
  impl_->workspace_folders.assign(folders.begin(), folders.end());
}

const std::shared_ptr<TextDocuments>& WorkspaceManager::text_documents() const {
  return impl_->features.text_documents;
}

WorkspaceBuildOptions WorkspaceManager::build_options() const { return impl_->build_options; }
void WorkspaceManager::set_build_options(const WorkspaceBuildOptions& options) {
  impl_->build_options = options;
}

milliseconds WorkspaceManager::close_delay() const { return milliseconds(impl_->close_delay); }
void WorkspaceManager::set_close_delay(std::optional<milliseconds> delay) {
  impl_->close_delay = delay.value_or(default_close_delay).count();
}
milliseconds WorkspaceManager::write_delay() const { return milliseconds(impl_->write_delay); }
void WorkspaceManager::set_write_delay(std::optional<milliseconds> delay) {
  impl_->write_delay = delay.value_or(default_write_delay).count();
}

void WorkspaceManager::set_logger(std::shared_ptr<spdlog::logger> logger) {
  {
    std::lock_guard lock(impl_->write_mutex);
    impl_->write_data.logger = logger;
  }
  impl_->features.logger = std::move(logger);
}

std::shared_ptr<WorkspaceManagerInternal::OpenedSignal> WorkspaceManager::opened() const {
  return impl_->opened;
}
std::shared_ptr<WorkspaceManagerInternal::MovedSignal> WorkspaceManager::moved() const {
  return impl_->moved;
}
std::shared_ptr<WorkspaceManagerInternal::OpenedSignal> WorkspaceManager::closed() const {
  return impl_->closed;
}
std::shared_ptr<WorkspaceManagerInternal::OpenedSignal> WorkspaceManager::removed() const {
  return impl_->removed;
}

// The scan.

namespace {

void on_loaded(WorkspaceManagerInternal& m, const shared_text_document_t& text,
               IOScheduler::CallbackData data) {
  DocumentOptions options;
  {
    auto locked = text->lock_shared();
    options.url = locked->url();
    options.language = locked->language_id();
  }
  options.tier = data.tier;
  auto [handle, inserted] = m.features.documents->find_or_create(options);
  auto document = handle.lock();
  document.get()->set_text_document(text);
  if (!inserted) {
    document.get()->set_language(options.language);
    document.get()->change_document_tier(data.tier);
  }
  if (m.features.logger) {
    m.features.logger->debug("Found: {} ({}) at {}", without_fragment(options.url), tier_name(data.tier),
                             static_cast<const void*>(handle.unsafe_get().get()));
  }
}

}  // namespace

result<void> WorkspaceManager::initialize(std::stop_token stop) {
  WorkspaceManagerInternal& m = *impl_;
  EagerIOScheduler scheduler(
      m.features.executor, m.features.text_documents,
      [self = impl_](const shared_text_document_t& text, IOScheduler::CallbackData data) {
        on_loaded(*self, text, data);
      });
  for (const auto& resource : m.features.resources) resource->schedule(scheduler);
  const auto start = std::chrono::steady_clock::now();
  if (m.features.workspace_documents)
    m.features.workspace_documents->schedule(scheduler, m.workspace_folders);
  if (m.features.logger) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    m.features.logger->info("Workspace scan completed in {:.2f} ms",
                            static_cast<double>(elapsed.count()) * 1e-6);
  }
  scheduler.wait();
  if (m.features.logger) m.features.logger->debug("Workspace IO completed");
  std::uint32_t version = 0;
  {
    std::lock_guard lock(m.write_mutex);
    auto& documents = m.write_data.build_documents;
    struct Clear {
      std::vector<DocumentHandleT>& documents;
      ~Clear() { documents.clear(); }
    } clear{documents};
    documents.reserve(documents.size() + scheduler.scheduled_count());
    m.features.documents->visit(
        [&](const boost::urls::url_view_base&, Handle handle) { documents.push_back(std::move(handle)); });
    version = m.write_version.fetch_add(1) + 1;
    m.started_version.store(version);
    m.write_data.building = true;
    try {
      m.build(std::nullopt, ScheduleDocuments{documents, {}, {}, {}, nullptr}, std::nullopt, std::move(stop));
    } catch (...) {
      m.write_data.building = false;
      m.fail_version(version, std::current_exception());
      throw;
    }
  }
  return m.wait_for_version(version);
}

}  // namespace norvex::ide

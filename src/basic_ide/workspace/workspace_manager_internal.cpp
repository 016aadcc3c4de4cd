// The workspace manager's construction, its tables of tracked and open documents, the recording of
// edits, waiting requests (`get`) and the lifecycle context.

#include "basic_ide/workspace/workspace_manager_internal.hpp"

#include <boost/system/errc.hpp>
#include <boost/system/system_error.hpp>
#include <gsl/narrow>
#include <stdexcept>
#include <utility>

#include "core/contract.hpp"

namespace norvex::ide {

std::unique_ptr<WorkspaceDocuments> make_null_initializer() { return std::make_unique<NullInitializer>(); }

namespace {

std::shared_ptr<coro::AsyncExecutor> required_executor(const std::shared_ptr<coro::AsyncExecutor>& executor) {
  if (!executor) std::terminate();
  return executor;
}

}  // namespace

WorkspaceManagerInternal::WorkspaceManagerInternal(WorkspaceFeatures&& features_,
                                                   const WorkspaceOptions& options)
    : features(std::move(features_)),
      build_options(options.build_options),
      write_data(*this),
      close_delay(options.close_delay.value_or(default_close_delay).count()),
      write_delay(options.write_delay.value_or(default_write_delay).count()),
      opened(std::make_shared<detail::SignalState<void(TextDocumentChangeEvent)>>()),
      moved(std::make_shared<MovedSignal>()),
      closed(std::make_shared<detail::SignalState<void(TextDocumentChangeEvent)>>()),
      removed(std::make_shared<detail::SignalState<void(TextDocumentChangeEvent)>>()) {
  required_executor(features.coro_executor);
  NORVEX_PRECONDITION(dynamic_cast<coro::InlineExecutor*>(&*features.coro_executor) == nullptr,
                      "Inline coroutine executor is not supported, it may lead to deadlocks when resuming "
                      "coroutines while holding locks");
  if (!features.graph) features.graph = std::make_shared<DocumentGraph>();
  if (!features.timers)
    features.timers = std::make_shared<coro::TimerQueue>(coro::TimerQueue::default_max_idle);
  write_data.logger = features.logger;
}

WorkspaceManagerInternal::~WorkspaceManagerInternal() = default;

BuildState WorkspaceManagerInternal::target_of(const BasicDocument& document) const noexcept {
  return document.document_tier() >= build_options.validation_tier ? BuildState::Validated
                                                                   : BuildState::Built;
}

void WorkspaceManagerInternal::post_resumption(std::coroutine_handle<> coroutine, bool* interrupted) {
  features.coro_executor->enqueue(coro::Task::resumption(coroutine, interrupted));
}

void WorkspaceManagerInternal::resume_queue(WaiterQueue& queue, std::uint32_t up_to, bool cancelled,
                                            const std::exception_ptr& error) {
  if (queue.reached && *queue.reached >= up_to) return;
  while (queue.head != nullptr && queue.head->version <= up_to) {
    DocumentWaiter* waiter = queue.head;
    queue.head = waiter->next;
    waiter->cancelled = cancelled;
    waiter->error = error;
    // The waiter lives in the coroutine's frame: nothing of it may be touched once it is posted.
    post_resumption(waiter->coroutine, &waiter->interrupted);
  }
  if (queue.head == nullptr) queue.tail = nullptr;
  queue.reached = up_to;
}

namespace {

// Suspends a `get` until its waiter is resumed; does not suspend when the level is reached already or
// the document is not tracked.
struct WaitForLevel {
  DocumentWaiter& waiter;

  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> coroutine) {
    waiter.coroutine = coroutine;
    // Once queued, the waiter may be resumed and its frame freed on another thread: from then on only
    // these copies are used.
    const std::shared_ptr<WorkspaceManagerInternal> manager = waiter.manager;
    const DocumentHandleT handle = waiter.handle;
    const auto level = static_cast<std::size_t>(waiter.level);
    bool queued = false;
    std::optional<PendingOpen> pending;
    manager->tracked.visit(handle, [&](auto& entry) {
      TrackedDocument& tracked = entry.second;
      if (!tracked.work) tracked.work = std::make_unique<DocumentWork>();
      WaiterQueue& queue = tracked.work->waiters[level];
      if (queue.reached && *queue.reached >= waiter.version) return;
      if (queue.tail != nullptr) {
        queue.tail->next = &waiter;
      } else {
        queue.head = &waiter;
      }
      queue.tail = &waiter;
      queued = true;
      if (!tracked.active) {
        manager->open_documents.visit(handle, [&](auto& open) {
          OpenDocument& document = open.second;
          if (!document.closing && document.timer) {
            document.timer.cancel();
            pending =
                PendingOpen{document.text_document, document.document, document.closing, document.opened_at};
          }
        });
        tracked.active = true;
      }
    });
    if (!queued) return false;
    if (pending) manager->complete_open(std::move(*pending));
    // A failed write resumes this request with its failure; nothing more to do here.
    manager->start_pending_write();
    return true;
  }
  void await_resume() const noexcept {}
};

}  // namespace

result<std::optional<DocumentHandleT>> WorkspaceManagerInternal::get(const boost::urls::url_view_base& url,
                                                                     RequestLevel level) {
  auto found = features.documents->find(url);
  if (!found) co_return std::nullopt;
  std::shared_ptr<WorkspaceManagerInternal> self = weak_from_this().lock();
  if (!self) throw std::bad_weak_ptr();
  DocumentWaiter waiter;
  waiter.manager = std::move(self);
  waiter.handle = std::move(*found);
  waiter.version = waiter.manager->write_version.load();
  waiter.level = level;
  co_await WaitForLevel{waiter};
  waiter.manager.reset();
  if (waiter.interrupted) norvex::detail::throw_broken_task();
  if (waiter.error) std::rethrow_exception(waiter.error);
  if (waiter.cancelled)
    throw boost::system::system_error(
        boost::system::errc::make_error_code(boost::system::errc::operation_canceled));
  co_return std::move(waiter.handle);
}

namespace {

struct WaitForVersion {
  WorkspaceManagerInternal& manager;
  VersionWaiter& waiter;

  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> coroutine) {
    waiter.coroutine = coroutine;
    std::lock_guard lock(manager.write_mutex);
    if (manager.completed_version.load() >= waiter.version) return false;
    if (manager.version_waiters_tail != nullptr) {
      manager.version_waiters_tail->next = &waiter;
    } else {
      manager.version_waiters_head = &waiter;
    }
    manager.version_waiters_tail = &waiter;
    return true;
  }
  void await_resume() const noexcept {}
};

}  // namespace

result<void> WorkspaceManagerInternal::wait_for_version(std::uint32_t version) {
  std::shared_ptr<WorkspaceManagerInternal> self = weak_from_this().lock();
  if (!self) throw std::bad_weak_ptr();
  VersionWaiter waiter;
  waiter.version = version;
  co_await WaitForVersion{*self, waiter};
  self.reset();
  if (waiter.interrupted) norvex::detail::throw_broken_task();
  if (waiter.error) std::rethrow_exception(waiter.error);
}

namespace {

template <class Tag>
constexpr std::uint8_t encoding_of() {
  if constexpr (std::is_same_v<Tag, Utf8Tag>) {
    return 0;
  } else if constexpr (std::is_same_v<Tag, Utf16Tag>) {
    return 1;
  } else {
    return 2;
  }
}

template <class Tag>
void record(TrackedDocument& entry, std::optional<std::uint64_t> version,
            std::span<const TextDocumentEdit<Tag>> edits) {
  // Every edit is checked before anything is recorded, so that a rejected call leaves no trace.
  std::vector<std::optional<std::array<std::uint32_t, 4>>> ranges;
  ranges.reserve(edits.size());
  for (const auto& edit : edits) {
    if (!edit.range) {
      ranges.emplace_back();
      continue;
    }
    const auto& r = *edit.range;
    ranges.emplace_back(std::array<std::uint32_t, 4>{
        gsl::narrow<std::uint32_t>(r.start.line), gsl::narrow<std::uint32_t>(r.start.character),
        gsl::narrow<std::uint32_t>(r.end.line), gsl::narrow<std::uint32_t>(r.end.character)});
  }
  if (!entry.work) entry.work = std::make_unique<DocumentWork>();
  DocumentWork& work = *entry.work;
  std::size_t at = work.edits.size();
  if (version) {
    work.edit_version = work.edit_version ? std::max(*work.edit_version, *version) : *version;
    const auto later = std::count_if(work.edits.begin(), work.edits.end(),
                                     [&](const PendingEdit& edit) { return edit.version > *version; });
    at = work.edits.size() - static_cast<std::size_t>(later);
  }
  const auto low_version = version ? static_cast<std::uint32_t>(*version) : 0u;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const auto begin = static_cast<std::uint32_t>(work.edit_text.size());
    work.edit_text.insert(work.edit_text.end(), edits[i].text.begin(), edits[i].text.end());
    const auto end = static_cast<std::uint32_t>(work.edit_text.size());
    work.edits.insert(work.edits.begin() + static_cast<std::ptrdiff_t>(at++),
                      PendingEdit{begin, end, ranges[i], encoding_of<Tag>(), low_version});
  }
}

}  // namespace

void WorkspaceManagerInternal::record_edits(TrackedDocument& entry, std::optional<std::uint64_t> version,
                                            std::span<const TextDocumentEditUtf8> edits) {
  record<Utf8Tag>(entry, version, edits);
}
void WorkspaceManagerInternal::record_edits(TrackedDocument& entry, std::optional<std::uint64_t> version,
                                            std::span<const TextDocumentEditUtf16> edits) {
  record<Utf16Tag>(entry, version, edits);
}
void WorkspaceManagerInternal::record_edits(TrackedDocument& entry, std::optional<std::uint64_t> version,
                                            std::span<const TextDocumentEditUtf32> edits) {
  record<Utf32Tag>(entry, version, edits);
}

void WorkspaceManagerInternal::change(const boost::urls::url_view_base& url,
                                      std::optional<std::uint64_t> version,
                                      std::span<const TextDocumentEditUtf8> edits) {
  get_or_insert(url, [&](TrackedDocument& entry) { record_edits(entry, version, edits); });
}
void WorkspaceManagerInternal::change(const boost::urls::url_view_base& url,
                                      std::optional<std::uint64_t> version,
                                      std::span<const TextDocumentEditUtf16> edits) {
  get_or_insert(url, [&](TrackedDocument& entry) { record_edits(entry, version, edits); });
}
void WorkspaceManagerInternal::change(const boost::urls::url_view_base& url,
                                      std::optional<std::uint64_t> version,
                                      std::span<const TextDocumentEditUtf32> edits) {
  get_or_insert(url, [&](TrackedDocument& entry) { record_edits(entry, version, edits); });
}

void WorkspaceManagerInternal::request_write() {
  std::lock_guard lock(write_mutex);
  debounce_write(write_data);
}

void WorkspaceManagerInternal::complete_open(PendingOpen pending) {
  if (!pending.document) return;
  bool current = false;
  open_documents.cvisit(*pending.document, [&](const auto& entry) {
    const OpenDocument& open = entry.second;
    current =
        open.text_document == pending.text_document && (open.opened_at == pending.opened_at || open.closing);
  });
  if (current) {
    features.lifecycle->on_open(*pending.document);
    opened->emit(TextDocumentChangeEvent{pending.text_document});
  } else {
    untrack(pending.document->unsafe_get());
  }
}

// The lifecycle context.

const Executor& WorkspaceManagerInternal::WorkspaceCtx::executor() const { return manager.features.executor; }

void WorkspaceManagerInternal::WorkspaceCtx::open(TextDocumentData data, DocumentTier tier) {
  auto& features = manager.features;
  const boost::urls::url url = data.url;
  const StringID language = data.language;
  auto [text, text_opened] = features.text_documents->find_or_open(url, language, [&] {
    return PartialTextDocumentData{data.version, std::move(data.content), data.syntax_tree};
  });
  DocumentOptions options;
  options.url = url;
  options.language = language;
  options.tier = tier;
  auto [handle, created] = features.documents->find_or_create(options);
  bool changed = created || text_opened;
  {
    auto guard = handle.lock();
    if (guard.get()->text_document() != text) {
      guard.get()->set_text_document(text);
      changed = true;
    }
  }
  BasicDocument& document = *handle.unsafe_get();
  if (document.build_state() == BuildState::None) features.lifecycle->on_open(handle);
  if (!changed) return;
  manager.tracked.try_emplace(handle, nullptr, true, manager.target_of(document));
  std::lock_guard lock(opened_mutex);
  opened.push_back(std::move(handle));
}

void WorkspaceManagerInternal::WorkspaceCtx::unload(std::span<const Ref<BasicDocument>> documents) {
  std::lock_guard lock(unload_mutex);
  unload_list.insert(unload_list.end(), documents.begin(), documents.end());
}

DocumentSetPair WorkspaceManagerInternal::WorkspaceCtx::take_sets() {
  if (spare_sets.empty()) return {};
  DocumentSetPair pair = std::move(spare_sets.back());
  spare_sets.pop_back();
  return pair;
}

void WorkspaceManagerInternal::WorkspaceCtx::submit(DocumentSetPair pair) {
  if (submitted_sets.empty() || !pair.first.empty() || !pair.second.empty()) {
    submitted_sets.push_back(std::move(pair));
    ++submitted_count;
  } else {
    spare_sets.push_back(std::move(pair));
  }
}

void WorkspaceManagerInternal::WorkspaceCtx::reset() {
  {
    std::lock_guard lock(opened_mutex);
    opened.clear();
  }
  {
    std::lock_guard lock(unload_mutex);
    unload_list.clear();
  }
  for (auto& pair : submitted_sets) {
    pair.first.clear();
    pair.second.clear();
    spare_sets.push_back(std::move(pair));
  }
  submitted_sets.clear();
  submitted_count = 0;
}

}  // namespace norvex::ide

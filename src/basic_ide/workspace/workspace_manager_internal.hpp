#pragma once
// The IDE workspace's shared state (`WorkspaceManagerInternal`): the documents an editor works on, their
// pending edits and the requests waiting for them to reach a build level (`tracked`), the open documents,
// the debounced, versioned writes that turn edits into pipeline builds, and the resumption of waiting
// requests from the pipeline's signals and build completions.
//
// Lock order: a `tracked` entry, then an `open_documents` entry; no entry is held when `write_mutex` is
// taken; under `write_mutex`: the `tracked` table, a document's shared lock, its text document's
// exclusive lock, `opened_mutex`, `unload_mutex`. Suspended requests are always resumed by posting them
// to the coroutine executor, never inline on a thread that holds one of these locks.

#include <spdlog/logger.h>

#include <array>
#include <atomic>
#include <boost/container/small_vector.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view_base.hpp>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "basic_ide/workspace/execution_reporter.hpp"
#include "basic_ide/workspace/lifecycle.hpp"
#include "basic_parser/document_graph.hpp"
#include "basic_parser/document_store.hpp"
#include "basic_parser/execution_result.hpp"
#include "basic_parser/executor.hpp"
#include "basic_parser/io_scheduler.hpp"
#include "basic_parser/pipeline.hpp"
#include "core/concurrent_flat_map.hpp"
#include "core/executor.hpp"
#include "core/result.hpp"
#include "core/signal.hpp"
#include "core/timer_queue.hpp"
#include "languageserver.documents/text_documents.hpp"
#include "protocol.lsp/records.hpp"

namespace norvex::ide {

using DocumentHandleT = basic_shared_document_t;

using protocol::lsp::WorkspaceFolder;

// An extra source of documents, scanned at initialisation.
class WorkspaceResource {
 public:
  virtual ~WorkspaceResource() = default;
  virtual void schedule(IOScheduler& scheduler) = 0;
};

// The source of the workspace folders' documents.
class WorkspaceDocuments {
 public:
  virtual ~WorkspaceDocuments() = default;
  virtual void schedule(IOScheduler& scheduler, std::span<const WorkspaceFolder> folders) = 0;
  // True when the source claims the URL as a workspace file.
  virtual bool contains(const boost::urls::url_view_base& url) const = 0;
};

// The empty source.
class NullInitializer final : public WorkspaceDocuments {
 public:
  void schedule(IOScheduler&, std::span<const WorkspaceFolder>) override {}
  bool contains(const boost::urls::url_view_base&) const override { return false; }
};
std::unique_ptr<WorkspaceDocuments> make_null_initializer();

// The build-level choices of every workspace build; `validation_tier` is also the lowest tier whose
// documents must reach `Validated`.
struct WorkspaceBuildOptions {
  ValidationTiming validation_timing = ValidationTiming::OnType;
  DocumentTier validation_tier = DocumentTier::Project;
  bool force_revalidation = false;
  bool attach_comments = false;
};

struct WorkspaceFeatures {
  std::shared_ptr<TextDocuments> text_documents;
  std::shared_ptr<Documents<BasicDocument>> documents;
  Executor executor;
  std::shared_ptr<Pipeline> pipeline;
  std::unique_ptr<WorkspaceDocuments> workspace_documents;
  std::unique_ptr<LifecycleManager> lifecycle;
  // Where suspended requests are resumed and timer callbacks run; must not run tasks inline.
  std::shared_ptr<coro::AsyncExecutor> coro_executor;
  std::vector<std::unique_ptr<WorkspaceResource>> resources;
  std::shared_ptr<spdlog::logger> logger;
  // Made by the manager when empty.
  std::shared_ptr<DocumentGraph> graph;
  std::shared_ptr<coro::TimerQueue> timers;
  std::shared_ptr<ExecutionReporter> reporter;
};

struct WorkspaceOptions {
  WorkspaceBuildOptions build_options;
  std::optional<std::chrono::milliseconds> close_delay;
  std::optional<std::chrono::milliseconds> write_delay;
};

inline constexpr std::chrono::milliseconds default_close_delay{100};
inline constexpr std::chrono::milliseconds default_write_delay{5};

// One content change waiting to be applied, its text in `DocumentWork::edit_text`.
struct PendingEdit {
  std::uint32_t text_begin = 0;
  std::uint32_t text_end = 0;
  // Start line, start character, end line, end character; none replaces the whole text.
  std::optional<std::array<std::uint32_t, 4>> range;
  // The unit of the character offsets: 0 UTF-8, 1 UTF-16, 2 UTF-32.
  std::uint8_t encoding = 0;
  std::uint32_t version = 0;
};

struct WorkspaceManagerInternal;

// A request waiting for a document to reach a level; lives in the frame of the waiting `get`.
struct DocumentWaiter {
  std::shared_ptr<WorkspaceManagerInternal> manager;
  DocumentHandleT handle;
  std::coroutine_handle<> coroutine;
  std::uint32_t version = 0;
  RequestLevel level = RequestLevel::Parsed;
  bool cancelled = false;
  // Set when the executor dropped the resumption.
  bool interrupted = false;
  // The failure of the write that the request waited for.
  std::exception_ptr error;
  DocumentWaiter* next = nullptr;
};

// The requests of one level, in arrival order, and the write version the level last reached.
struct WaiterQueue {
  DocumentWaiter* head = nullptr;
  DocumentWaiter* tail = nullptr;
  std::optional<std::uint32_t> reached;
};

using EditVectorOptions = boost::container::small_vector_options<
    boost::container::growth_factor<boost::container::growth_factor_60>>::type;

struct DocumentWork {
  boost::container::small_vector<char, 500> edit_text;
  boost::container::small_vector<PendingEdit, 8, void, EditVectorOptions> edits;
  std::array<WaiterQueue, 3> waiters;
  std::optional<std::uint64_t> edit_version;
  std::uint32_t applied_version = 0;

  bool idle() const noexcept {
    return edits.empty() && waiters[0].head == nullptr && waiters[1].head == nullptr &&
           waiters[2].head == nullptr;
  }
};

struct TrackedDocument {
  std::unique_ptr<DocumentWork> work;
  bool active = true;
  BuildState target = BuildState::Built;
};

// A text document the editor opened; its open (or close) completes after a delay.
struct OpenDocument {
  shared_text_document_t text_document;
  std::optional<DocumentHandleT> document;
  bool closing = false;
  std::chrono::steady_clock::time_point opened_at;
  coro::Timer timer;
};

// What a delayed open or close step compares with the entry when it runs.
struct PendingOpen {
  shared_text_document_t text_document;
  std::optional<DocumentHandleT> document;
  bool closing = false;
  std::chrono::steady_clock::time_point opened_at;
};

struct DocumentMove {
  DocumentHandleT document;
  shared_text_document_t text_document;
  std::optional<boost::urls::url> url;
  std::optional<StringID> language;
};

// A coroutine waiting for a write version to complete.
struct VersionWaiter {
  std::uint32_t version = 0;
  VersionWaiter* next = nullptr;
  std::coroutine_handle<> coroutine;
  bool interrupted = false;
  std::exception_ptr error;
};

// The version of a write with, for a write of several builds, the build's place among them.
struct VersionLabel {
  std::uint32_t version = 0;
  std::uint64_t submitted = 0;
  std::uint64_t remaining = 0;
};

// Keys of the workspace's tables: handles, looked up by handle or by document, compared by the
// document's address.
struct HandleEqual {
  using is_transparent = void;
  static const BasicDocument* address(const DocumentHandleT& handle) noexcept {
    return handle.unsafe_get().get();
  }
  static const BasicDocument* address(const BasicDocument* document) noexcept { return document; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    return address(a) == address(b);
  }
};
struct HandleAddressHash {
  using is_transparent = void;
  std::size_t operator()(const DocumentHandleT& handle) const noexcept {
    return DocumentAddressHash{}(handle.unsafe_get().get());
  }
  std::size_t operator()(const BasicDocument* document) const noexcept {
    return DocumentAddressHash{}(document);
  }
};

using TrackedTable = ConcurrentFlatMap<DocumentHandleT, TrackedDocument, HandleAddressHash, HandleEqual>;
using OpenTable = ConcurrentFlatMap<DocumentHandleT, OpenDocument, HandleAddressHash, HandleEqual>;

struct WorkspaceManagerInternal : DocumentRegistry<DocumentHandleT>,
                                  std::enable_shared_from_this<WorkspaceManagerInternal> {
  class WorkspaceCtx final : public WorkspaceLifecycleContext {
   public:
    explicit WorkspaceCtx(WorkspaceManagerInternal& manager) noexcept : manager(manager) {}
    WorkspaceCtx(const WorkspaceCtx&) = delete;
    WorkspaceCtx& operator=(const WorkspaceCtx&) = delete;

    const Executor& executor() const override;
    void open(TextDocumentData data, DocumentTier tier) override;
    void unload(std::span<const Ref<BasicDocument>> documents) override;
    DocumentSetPair take_sets() override;
    void submit(DocumentSetPair pair) override;
    // Releases what the lifecycle queued for a write: opened and unloaded documents, submitted pairs.
    void reset();

    WorkspaceManagerInternal& manager;
    std::vector<DocumentHandleT> opened;
    std::mutex opened_mutex;
    std::vector<Ref<BasicDocument>> unload_list;
    std::mutex unload_mutex;
    std::vector<DocumentSetPair> spare_sets;
    std::vector<DocumentSetPair> submitted_sets;
    std::uint64_t submitted_count = 0;
  };

  struct WriteData {
    explicit WriteData(WorkspaceManagerInternal& manager) : ctx(manager) {}

    WorkspaceCtx ctx;
    coro::Timer timer;
    std::vector<DocumentHandleT> build_documents;
    std::vector<DocumentHandleT> first_set_documents;
    std::vector<DocumentHandleT> second_set_documents;
    std::vector<DocumentHandleT> removed_documents;
    std::vector<Ref<BasicDocument>> changed_documents;
    std::vector<Ref<BasicDocument>> closed_documents;
    std::stop_source stop;
    std::shared_ptr<spdlog::logger> logger;
    std::vector<DocumentMove> moves;
    std::vector<MaybeFuture<void>> lifecycle_futures;
    std::optional<Schedule> kept_schedule;
    bool building = false;
    bool rebuild_requested = false;
  };

  using OpenedSignal = detail::SignalState<void(TextDocumentChangeEvent)>;
  using MovedSignal = detail::SignalState<void(const TextDocumentMoveEvent&)>;

  WorkspaceManagerInternal(WorkspaceFeatures&& features, const WorkspaceOptions& options);
  ~WorkspaceManagerInternal() override;

  // The document at the URL once it reached the level for the current write version; an empty optional
  // when the store has no document there. Fails with the cancelled-operation system error when the
  // document is dropped meanwhile, with the write's failure when its write failed.
  result<std::optional<DocumentHandleT>> get(const boost::urls::url_view_base& url,
                                             RequestLevel level) override;
  // Completes once the write version has completed (or failed, with its failure).
  result<void> wait_for_version(std::uint32_t version);

  // Runs the visitor on the document's tracked entry (made when missing), then requests a write.
  // `tl::bad_optional_access` when the store has no document at the URL.
  template <class Visitor>
  void get_or_insert(const boost::urls::url_view_base& url, Visitor&& visitor);
  // The visitor of a change: records the edits, all or none (`gsl::narrowing_error` for a range
  // beyond 32 bits, before anything is recorded).
  static void record_edits(TrackedDocument& entry, std::optional<std::uint64_t> version,
                           std::span<const TextDocumentEditUtf8> edits);
  static void record_edits(TrackedDocument& entry, std::optional<std::uint64_t> version,
                           std::span<const TextDocumentEditUtf16> edits);
  static void record_edits(TrackedDocument& entry, std::optional<std::uint64_t> version,
                           std::span<const TextDocumentEditUtf32> edits);
  void change(const boost::urls::url_view_base& url, std::optional<std::uint64_t> version,
              std::span<const TextDocumentEditUtf8> edits);
  void change(const boost::urls::url_view_base& url, std::optional<std::uint64_t> version,
              std::span<const TextDocumentEditUtf16> edits);
  void change(const boost::urls::url_view_base& url, std::optional<std::uint64_t> version,
              std::span<const TextDocumentEditUtf32> edits);
  // Raises the write version and re-arms the debounce timer, under the write mutex.
  void request_write();
  void complete_open(PendingOpen pending);
  BuildState target_of(const BasicDocument& document) const noexcept;

  // Writes and builds; the caller of the `WriteData&` forms holds `write_mutex`.
  void debounce_write(WriteData& data);
  void start_pending_write();
  void start_build(WriteData& data);
  void schedule_build(WriteData& data);
  void build(std::optional<Schedule> schedule, ScheduleDocuments documents,
             std::optional<WorkspaceBuildOptions> options, std::stop_token token);
  void on_build_finished(ExecutionResult& result, bool cancelled);
  VersionLabel version_label(std::uint32_t version) const noexcept;

  // Signals and resumption.
  void connect();
  void resume_level(RequestLevel level, const BasicDocument& document);
  void on_slice_built(std::span<const DocumentHandleT> documents);
  bool resume_completed(TrackedDocument& entry, const BasicDocument& document, std::uint32_t version,
                        std::optional<RequestLevel> reached, bool cancelled);
  void untrack(const Ref<BasicDocument>& document);
  void close_tracked(const Ref<BasicDocument>& document);
  void move_document(WriteData& data, DocumentMove& move);
  // Fails the requests of every write version up to `version` with `error` (the caller holds
  // `write_mutex`).
  void fail_version(std::uint32_t version, std::exception_ptr error);
  // Fails every queued request as cancelled and stops the debounce timer; the manager is left to go once
  // its last owner lets go.
  void shutdown();

  void resume_queue(WaiterQueue& queue, std::uint32_t up_to, bool cancelled,
                    const std::exception_ptr& error = nullptr);
  void post_resumption(std::coroutine_handle<> coroutine, bool* interrupted);
  void await_future(MaybeFuture<void>& future);

  std::shared_ptr<OpenedSignal> opened_signal() const { return opened; }

  WorkspaceFeatures features;
  std::vector<WorkspaceFolder> workspace_folders;
  WorkspaceBuildOptions build_options;
  WriteData write_data;
  VersionWaiter* version_waiters_head = nullptr;
  VersionWaiter* version_waiters_tail = nullptr;
  std::mutex write_mutex;
  std::atomic<std::uint32_t> completed_version{0};
  std::atomic<std::uint32_t> started_version{0};
  std::atomic<std::uint32_t> write_version{0};
  OpenTable open_documents;
  TrackedTable tracked;
  std::int64_t close_delay = default_close_delay.count();
  std::int64_t write_delay = default_write_delay.count();
  std::shared_ptr<detail::SignalState<void(TextDocumentChangeEvent)>> opened;
  std::shared_ptr<MovedSignal> moved;
  std::shared_ptr<detail::SignalState<void(TextDocumentChangeEvent)>> closed;
  std::shared_ptr<detail::SignalState<void(TextDocumentChangeEvent)>> removed;
};

template <class Visitor>
void WorkspaceManagerInternal::get_or_insert(const boost::urls::url_view_base& url, Visitor&& visitor) {
  auto found = features.documents->find(url);
  if (!found) throw std::bad_optional_access();
  BasicDocument& document = *found->unsafe_get();
  document.set_build_state(BuildState::Changed);
  const BuildState target = target_of(document);
  // A new entry may be erased as idle before it is visited: insert again until the visitor ran.
  bool visited = false;
  while (!visited) {
    tracked.try_emplace_or_visit(*found, nullptr, true, target, [&](auto& entry) {
      visitor(entry.second);
      visited = true;
    });
    if (!visited) {
      tracked.visit(*found, [&](auto& entry) {
        visitor(entry.second);
        visited = true;
      });
    }
  }
  request_write();
}

}  // namespace norvex::ide

template <>
struct fmt::formatter<norvex::ide::VersionLabel> : fmt::formatter<std::string_view> {
  auto format(const norvex::ide::VersionLabel& label, fmt::format_context& ctx) const {
    auto out = fmt::format_to(ctx.out(), "{}", label.version);
    if (label.submitted >= 2)
      out = fmt::format_to(out, "#{}/{}", label.submitted - label.remaining, label.submitted);
    return out;
  }
};

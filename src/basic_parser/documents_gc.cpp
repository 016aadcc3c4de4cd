#include "basic_parser/documents_gc.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "basic_parser/document_graph.hpp"
#include "basic_parser/task_graph.hpp"
#include "core/concurrent_flat_map.hpp"

namespace norvex {

namespace {

using Entry = basic_shared_document_t;
using TrackedSet = ConcurrentFlatMap<const BasicDocument*, Entry, DocumentAddressHash, DocumentAddressEqual>;

BasicDocument& document_of(const Entry& entry) { return *entry.unsafe_get(); }

// Left out of a collection: a document whose lock the collecting thread holds. No-op locks are shared by
// all single-threaded documents and never wait, so they say nothing.
bool held_by_caller(const Entry& entry, std::span<const void* const> held_locks) {
  const SharedMutexRef& mutex = entry.mutex();
  return mutex.mutex_type() != typeid(noop_mutex) &&
         std::ranges::find(held_locks, mutex.native()) != held_locks.end();
}

// One document's turn: a temporary reference on it and its lock, both given back at the end of the turn.
template <bool Exclusive>
class Turn {
 public:
  explicit Turn(const Entry& entry) : document_(entry.unsafe_get()), mutex_(entry.mutex()) {
    if constexpr (Exclusive) {
      mutex_.lock();
    } else {
      mutex_.lock_shared();
    }
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() {
    if constexpr (Exclusive) {
      mutex_.unlock();
    } else {
      mutex_.unlock_shared();
    }
  }
  BasicDocument& document() const noexcept { return *document_; }

 private:
  Ref<BasicDocument> document_;
  SharedMutexRef mutex_;
};

// 100-nanosecond ticks of the system clock.
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

std::int64_t now_ticks() {
  return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The state of one collection; touched only while the collector mutex is held.
class WorkingSet {
 public:
  std::optional<Executor> executor;
  GCDebug debug;

  GCStats collect(TrackedSet& tracked, std::span<const void* const> held_locks) {
    if (debug.stats) {
      start_ticks_ = now_ticks();
      print("GC: collecting documents...");
    }
    const std::size_t tracked_count = tracked.size();
    if (tracked_count == 0) {
      if (debug.stats) print("GC: done, 0 reachable, 0 unreachable, 0 collected, 0µs elapsed");
      return {};
    }
    // The snapshot never outlives its collection, whatever ends it: a later collection counts on every
    // snapshot document being tracked.
    struct Release {
      WorkingSet& set;
      ~Release() { set.release_snapshot(); }
    } release{*this};

    snapshot_.reserve(tracked_count);
    tracked.cvisit_all([&](const auto& entry) {
      if (!held_by_caller(entry.second, held_locks)) snapshot_.push_back(entry.second);
    });
    prepare_counters();
    reachable_ = 0;
    unreachable_ = 0;
    GCStats stats;
    stats.collected = executor ? collect_mt(tracked) : collect_st(tracked);
    stats.reachable = reachable_.load();
    stats.unreachable = unreachable_.load();
    if (debug.stats) {
      const auto elapsed = std::chrono::microseconds((now_ticks() - start_ticks_) / 10);
      print("GC: done, {} reachable, {} unreachable, {} collected, {} elapsed", stats.reachable,
            stats.unreachable, stats.collected, elapsed);
    }
    return stats;
  }

 private:
  // Steps A to G on the calling thread, each step visiting the snapshot in order.
  std::uint64_t collect_st(TrackedSet& tracked) {
    const std::size_t n = snapshot_.size();
    for (std::size_t i = 0; i < n; ++i) drain(i);
    for (std::size_t i = 0; i < n; ++i) count(i);
    std::vector<std::size_t> work = mark_roots();
    while (!work.empty()) {
      const std::size_t i = work.back();
      work.pop_back();
      mark_dependencies(i, [&](std::size_t j) { work.push_back(j); });
    }
    for (std::size_t i = 0; i < n; ++i) classify(i);
    if (unreachable_.load() > 0)
      for (std::size_t i = 0; i < n; ++i) drain(i);
    return delete_docs(unreachable_.load(), tracked);
  }

  // The same steps as six chained tasks; each step works on the documents concurrently.
  std::uint64_t collect_mt(TrackedSet& tracked) {
    const std::size_t n = snapshot_.size();
    TaskGraph graph;
    Task first_pass = make_message_pass(graph, nullptr);
    Task counting = graph.emplace(
        [this, n](Runtime& runtime) { runtime.for_each_index(0, n, [this](std::size_t i) { count(i); }); });
    Task propagation = graph.emplace([this](Runtime& runtime) {
      for (std::size_t i : mark_roots()) {
        runtime.silent_async([this, i](Runtime& child) { mark_task(i, child); });
      }
      runtime.corun_all();
    });
    Task classification = graph.emplace([this, n](Runtime& runtime) {
      runtime.for_each_index(0, n, [this](std::size_t i) { classify(i); });
    });
    Task second_pass = make_message_pass(graph, &unreachable_);
    std::uint64_t collected = 0;
    Task deletion = graph.emplace([&] { collected = delete_docs(unreachable_.load(), tracked); });
    first_pass.precede(counting);
    counting.precede(propagation);
    propagation.precede(classification);
    classification.precede(second_pass);
    second_pass.precede(deletion);
    executor->run_graph(graph).get();
    return collected;
  }

  // Drains every snapshot document's messages; with `unreachable`, only when it is not zero by then.
  Task make_message_pass(TaskGraph& graph, const std::atomic<std::uint64_t>* unreachable) {
    return graph.emplace([this, unreachable](Runtime& runtime) {
      if (unreachable != nullptr && unreachable->load() == 0) return;
      runtime.for_each_index(0, snapshot_.size(), [this](std::size_t i) { drain(i); });
    });
  }

  // Empties the snapshot, then, when something was unreachable, releases every tracked entry whose
  // document nothing else holds (entries tracked after the snapshot was taken included).
  std::uint64_t delete_docs(std::uint64_t unreachable, TrackedSet& tracked) {
    release_snapshot();
    if (unreachable == 0) return 0;
    std::vector<Entry> removed;
    tracked.erase_if([&](auto& entry) {
      if (document_of(entry.second).use_count() != 1) return false;
      if (debug.collected) {
        Turn<false> turn(entry.second);
        print("GC: collected document {}", std::string_view(turn.document().url().buffer()));
      }
      removed.push_back(std::move(entry.second));
      return true;
    });
    const std::uint64_t collected = removed.size();
    if (executor && !removed.empty()) {
      executor->silent_async([documents = std::move(removed)]() mutable {
        for (Entry& entry : documents) entry = Entry{};
      });
    } else {
      for (Entry& entry : removed) entry = Entry{};
    }
    return collected;
  }

  void drain(std::size_t i) {
    Turn<true> turn(snapshot_[i]);
    turn.document().messages().drain();
  }

  // Counter: the document's references less the tracked entry's and the snapshot's, the turn's own
  // included; less one for every report of it by a snapshot document. What is left above 1 comes from
  // outside the snapshot.
  void count(std::size_t i) {
    Turn<false> turn(snapshot_[i]);
    BasicDocument& document = turn.document();
    counters_[i].fetch_add(static_cast<std::int64_t>(document.use_count()) - 2, std::memory_order_relaxed);
    document.visit_dependencies([&](BasicDocument& other) {
      if (&other != &document)
        if (const auto j = position(other)) counters_[*j].fetch_sub(1, std::memory_order_relaxed);
      return true;
    });
  }

  // Reachability is a mark, not a sum: the roots are the documents with references from outside the
  // snapshot (or a count that does not add up, which is kept rather than reset), and every document that
  // a marked one depends on is marked in turn. Each document is marked, and its dependencies visited, at
  // most once, so the walk ends after one visit per document and edge however the documents depend on
  // each other.
  std::vector<std::size_t> mark_roots() {
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < snapshot_.size(); ++i) {
      if (counters_[i].load(std::memory_order_relaxed) == 1) continue;
      marks_[i].store(true, std::memory_order_relaxed);
      roots.push_back(i);
    }
    return roots;
  }

  template <class Schedule>
  void mark_dependencies(std::size_t i, Schedule&& schedule) {
    Turn<false> turn(snapshot_[i]);
    BasicDocument& document = turn.document();
    document.visit_dependencies([&](BasicDocument& other) {
      if (&other == &document) return true;
      if (const auto j = position(other))
        if (!marks_[*j].exchange(true, std::memory_order_relaxed)) schedule(*j);
      return true;
    });
  }

  void mark_task(std::size_t i, Runtime& runtime) {
    mark_dependencies(
        i, [&](std::size_t j) { runtime.silent_async([this, j](Runtime& child) { mark_task(j, child); }); });
  }

  // An unmarked document is unreachable. The "refs" of a reachable one are its references from outside
  // the snapshot (0 for one reached only through other documents).
  void classify(std::size_t i) {
    const std::int64_t counter = counters_[i].load(std::memory_order_relaxed);
    if (!marks_[i].load(std::memory_order_relaxed)) {
      Turn<true> turn(snapshot_[i]);
      turn.document().reset();
      unreachable_.fetch_add(1);
      if (debug.unreachable)
        print("GC: unreachable document {}", std::string_view(turn.document().url().buffer()));
    } else {
      reachable_.fetch_add(1);
      if (debug.reachable) {
        Turn<false> turn(snapshot_[i]);
        print("GC: reachable document {} (refs: {})", std::string_view(turn.document().url().buffer()),
              counter - 1);
      }
    }
  }

  void prepare_counters() {
    positions_.clear();
    positions_.reserve(snapshot_.size());
    for (std::size_t i = 0; i < snapshot_.size(); ++i) positions_.emplace(&document_of(snapshot_[i]), i);
    counters_ = std::vector<std::atomic<std::int64_t>>(snapshot_.size());
    marks_ = std::vector<std::atomic<bool>>(snapshot_.size());
  }

  std::optional<std::size_t> position(const BasicDocument& document) const {
    const auto it = positions_.find(&document);
    if (it == positions_.end()) return std::nullopt;
    return it->second;
  }

  void release_snapshot() noexcept {
    positions_.clear();
    counters_.clear();
    marks_.clear();
    for (Entry& entry : snapshot_) entry = Entry{};
    snapshot_.clear();
  }

  template <class... Args>
  void print(fmt::format_string<Args...> format, Args&&... args) const {
    if (debug.logger) {
      debug.logger->info("{}", fmt::format(format, std::forward<Args>(args)...));
    } else {
      fmt::print(stderr, "{}\n", fmt::format(format, std::forward<Args>(args)...));
    }
  }

  std::vector<Entry> snapshot_;
  boost::unordered_flat_map<const BasicDocument*, std::size_t> positions_;
  std::vector<std::atomic<std::int64_t>> counters_;
  std::vector<std::atomic<bool>> marks_;
  std::atomic<std::uint64_t> reachable_{0};
  std::atomic<std::uint64_t> unreachable_{0};
  std::int64_t start_ticks_ = 0;
};

}  // namespace

class DocumentsGC::Impl {
 public:
  bool track(Entry entry) {
    const BasicDocument* document = entry.unsafe_get().get();
    {
      std::lock_guard lock(deferral_mutex_);
      // Untracked during this collection and tracked again: the entry simply stays.
      if (collecting_ && deferred_.erase(document) != 0) return true;
    }
    return tracked_.try_emplace(document, std::move(entry));
  }

  bool untrack(const BasicDocument* document) {
    std::optional<Entry> removed;
    {
      std::lock_guard lock(deferral_mutex_);
      if (collecting_) return tracked_.contains(document) && deferred_.insert(document).second;
      tracked_.erase_if(document, [&](auto& entry) {
        removed.emplace(std::move(entry.second));
        return true;
      });
    }
    return removed.has_value();
  }

  // A document whose untrack waits for the running collection still counts as tracked.
  bool is_tracked(const BasicDocument* document) const { return tracked_.contains(document); }
  std::uint64_t count() const { return tracked_.size(); }

  GCStats collect(std::span<const void* const> held_locks) {
    begin_collection();
    struct End {
      Impl& impl;
      ~End() { impl.end_collection(); }
    } end{*this};
    return working.collect(tracked_, held_locks);
  }

  // Guards `working` (its executor and debug options too) and serialises collections.
  mutable std::mutex mutex;
  WorkingSet working;

 private:
  void begin_collection() {
    std::lock_guard lock(deferral_mutex_);
    collecting_ = true;
  }

  // Carries out the untracks deferred during the collection; the documents are released with no lock
  // held.
  void end_collection() noexcept {
    std::vector<Entry> released;
    {
      std::lock_guard lock(deferral_mutex_);
      for (const BasicDocument* document : deferred_) {
        tracked_.erase_if(document, [&](auto& entry) {
          released.push_back(std::move(entry.second));
          return true;
        });
      }
      deferred_.clear();
      collecting_ = false;
    }
  }

  TrackedSet tracked_;
  std::mutex deferral_mutex_;
  bool collecting_ = false;
  boost::unordered_flat_set<const BasicDocument*> deferred_;
};

DocumentsGC::DocumentsGC() : impl_(std::make_shared<Impl>()) {}
DocumentsGC::~DocumentsGC() = default;

bool DocumentsGC::track(basic_shared_document_t entry) { return impl_->track(std::move(entry)); }
bool DocumentsGC::untrack(const BasicDocument* document) { return impl_->untrack(document); }
bool DocumentsGC::is_tracked(const BasicDocument* document) const { return impl_->is_tracked(document); }
std::uint64_t DocumentsGC::count() const { return impl_->count(); }

GCStats DocumentsGC::collect(std::span<const void* const> held_locks) {
  std::lock_guard lock(impl_->mutex);
  return impl_->collect(held_locks);
}

std::optional<GCStats> DocumentsGC::try_collect(std::span<const void* const> held_locks) {
  std::unique_lock lock(impl_->mutex, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return impl_->collect(held_locks);
}

std::optional<Executor> DocumentsGC::executor() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->working.executor;
}

void DocumentsGC::set_executor(std::optional<Executor> executor) {
  std::lock_guard lock(impl_->mutex);
  impl_->working.executor = std::move(executor);
}

GCDebug DocumentsGC::debug() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->working.debug;
}

void DocumentsGC::set_debug(GCDebug debug) {
  std::lock_guard lock(impl_->mutex);
  impl_->working.debug = std::move(debug);
}

}  // namespace norvex

#pragma once
// The document collector: documents hold references on the documents they depend on, so documents
// that refer to each other keep each other alive after every outside holder let go. `DocumentsGC`
// tracks documents and, on each collection, finds among them the ones that nothing outside the tracked
// documents reaches (by reference counts and each document's own report of the documents it refers to),
// resets them (which drops their references and breaks the cycles) and releases those that only the
// collector still holds. It never inspects model elements.
//
// A collection runs on the calling thread, or as a task graph on an assigned executor, where collected
// documents are destroyed by a detached task, possibly after `collect` returned. Collections are
// serialised by the collector's mutex; tracking never waits for one. A document untracked while a
// collection runs stays tracked until that collection ends, so the collection still counts the
// reference it relies on. Lock order: a part of the tracked set, then one document; no two document
// locks are ever held at once.

#include <spdlog/logger.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "basic_parser/document.hpp"
#include "basic_parser/executor.hpp"

namespace norvex {

struct GCDebug {
  // The start and summary line of every collection.
  bool stats = false;
  // One line per reachable, unreachable and collected document.
  bool reachable = false;
  bool unreachable = false;
  bool collected = false;
  // Where the lines go, at level info; standard error when empty.
  std::shared_ptr<spdlog::logger> logger;
};

struct GCStats {
  // Tracked documents found reachable and unreachable (reset) when the collection started.
  std::uint64_t reachable = 0;
  std::uint64_t unreachable = 0;
  // Tracked entries released because nothing else held their documents.
  std::uint64_t collected = 0;

  friend bool operator==(const GCStats&, const GCStats&) = default;
};

class DocumentsGC {
 public:
  class Impl;

  DocumentsGC();
  ~DocumentsGC();

  // Tracks the document; false (and the entry released) when it is tracked already.
  bool track(basic_shared_document_t entry);
  // Stops tracking the document; true when it was tracked. Outside a collection, releasing the entry may
  // destroy the document during the call; during one, the document stays tracked (and counted) until the
  // collection ends. Tracking it again before then keeps it tracked.
  bool untrack(const BasicDocument* document);
  bool untrack(const basic_shared_document_t& entry) { return untrack(entry.unsafe_get().get()); }
  bool is_tracked(const BasicDocument* document) const;
  bool is_tracked(const basic_shared_document_t& entry) const { return is_tracked(entry.unsafe_get().get()); }
  std::uint64_t count() const;
  bool empty() const { return count() == 0; }

  // Runs one collection, waiting for a running one to end first. Documents behind `held_locks` (the
  // locks that the calling thread holds) are in use: the collection leaves them out, as documents held
  // from outside, instead of waiting for their locks forever.
  GCStats collect(std::span<const void* const> held_locks = {});
  // Runs one collection unless one is running; then nothing.
  std::optional<GCStats> try_collect(std::span<const void* const> held_locks = {});

  // The executor collections run on; without one they run on the calling thread. Both wait for a
  // running collection.
  std::optional<Executor> executor() const;
  void set_executor(std::optional<Executor> executor);
  GCDebug debug() const;
  void set_debug(GCDebug debug);

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace norvex

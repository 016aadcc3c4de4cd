#pragma once
// The state of one schedule: its documents, its task graph, its options, the per-document results its
// tasks fill in and the per-worker records that let tasks on different workers work without locks.
// Filled and wired on one thread before a run (`Pipeline::ScheduleBuilder`); during a run every
// per-document entry is written only by the tasks of that document, which the graph orders, and each
// worker uses only its own `WorkerData`. A `ScheduleData` may be filled again after a run: it keeps its
// memory and, with the same pipeline, its per-worker stage objects.

#include <atomic>
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <stdexcept>
#include <stop_token>
#include <utility>
#include <vector>

#include "basic_parser/document.hpp"
#include "basic_parser/document_graph.hpp"
#include "basic_parser/execution_result.hpp"
#include "basic_parser/pipeline_stages.hpp"
#include "basic_parser/schedule.hpp"
#include "basic_parser/task_graph.hpp"
#include "core/concurrent_flat_map.hpp"
#include "core/soa.hpp"

namespace norvex {

class Pipeline;

// Why a document is in the invalidation map; a document entered twice keeps the larger kind. Kinds from
// `Invalidated` on seed the downstream walk and are reset.
enum class InvalidationKind : std::uint8_t {
  Downstream = 0,
  Listed = 1,
  Invalidated = 2,
  Changed = 3,
  Removed = 4
};

struct InvalidationEntry {
  basic_shared_document_t document;
  InvalidationKind kind = InvalidationKind::Downstream;
};

// The error of a lookup that finds no stage set for a document's language.
class MissingLanguageStages : public std::bad_optional_access {
 public:
  const char* what() const noexcept override { return "Optional has no value"; }
};

// What one worker uses during a run, cache-line aligned so that two workers never share a line.
struct alignas(128) WorkerData {
  using StageMap = boost::unordered_flat_map<StringID, LanguageStages, LanguageKeyHash, LanguageKeyEqual>;

  // Per document: the validation reports made on this worker, merged when the document completes.
  std::vector<std::vector<Diagnostic>> diagnostics;
  // This worker's own stage objects, per language of the pipeline.
  StageMap stages;
  // Scratch memory of the rule checks.
  std::unique_ptr<std::pmr::unsynchronized_pool_resource> memory =
      std::make_unique<std::pmr::unsynchronized_pool_resource>();

  void reset_stages() { stages.clear(); }
  // The stage set of the document's language; `MissingLanguageStages` when there is none.
  LanguageStages& stages_of(const BasicDocument& document);
};

// One `WorkerData` per worker and the function that tells the calling thread's record number.
class WorkerStorage {
 public:
  WorkerStorage();

  // The calling thread's record: std::bad_function_call without an index function, std::out_of_range
  // when the number lies outside the records.
  WorkerData& local();
  void resize(std::size_t n, std::function<std::size_t()> index);

  std::size_t size() const noexcept { return records_.size(); }
  WorkerData& operator[](std::size_t i) { return records_[i]; }
  auto begin() noexcept { return records_.begin(); }
  auto end() noexcept { return records_.end(); }

 private:
  std::vector<WorkerData> records_;
  std::function<std::size_t()> index_;
};

// An atomic count that a vector can hold: moving it copies the value (only done while nothing runs).
struct AtomicMicros {
  std::atomic<std::int64_t> value{0};

  AtomicMicros() noexcept = default;
  AtomicMicros(AtomicMicros&& other) noexcept : value(other.value.load(std::memory_order_relaxed)) {}
  AtomicMicros& operator=(AtomicMicros&& other) noexcept {
    value.store(other.value.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
};

struct ScheduleData {
  // A task slot of the task table, possibly empty.
  struct Task {
    norvex::Task task;

    bool empty() const noexcept { return task.empty(); }
    explicit operator bool() const noexcept { return !task.empty(); }
    // The task; an empty slot is a broken contract.
    norvex::Task& operator*();
    norvex::Task operator*() const { return *const_cast<Task&>(*this); }
  };

  struct LanguageValidation {
    // Run by the document validation tasks, in chunks.
    std::vector<std::shared_ptr<ValidationRule>> parallel_rules;
    // Run by the final validation step.
    std::vector<std::shared_ptr<ValidationRule>> final_rules;
    Task collect_task;
  };

  using DocumentList = std::pmr::vector<basic_shared_document_t>;

  ScheduleData();
  ScheduleData(const ScheduleData&) = delete;
  ScheduleData& operator=(const ScheduleData&) = delete;
  ~ScheduleData();

  // Prepares `n` worker records: their per-document report lists emptied and sized for `documents`, and
  // stage objects made for every language of `languages` where a record has none yet.
  void init_tls(std::size_t n, std::function<std::size_t()> index, const LanguageRegistry& languages);
  // Moves every worker's validation reports of document `i` into its `validation` list and sorts it, unless
  // that list already holds diagnostics.
  void gather_validation_reports(std::size_t i);

  std::pmr::unsynchronized_pool_resource pool;
  TaskGraph taskflow;
  boost::unordered_flat_map<StringID, LanguageValidation, LanguageKeyHash, LanguageKeyEqual>
      language_validations;
  boost::unordered_flat_map<StringID, Task, LanguageKeyHash, LanguageKeyEqual> cache_tasks;
  std::shared_ptr<const Pipeline> pipeline;
  ScheduleOptions options;
  std::vector<basic_shared_document_t> documents;
  // How many entries of `documents` came from the request's `documents`, then from `invalidated`; the
  // rest came from `listed`.
  std::size_t update_count = 0;
  std::size_t invalidate_count = 0;
  boost::unordered_flat_set<const BasicDocument*> seen;
  // Documents of the request's `documents`, already built, that depend on a changed one: analysed again.
  boost::unordered_flat_set<const BasicDocument*> stale_updates;
  // Per document: column 0 the parse-slot task, column 1 the link task.
  SOA<Task, Task> tasks;
  DocumentList parse_documents{&pool};
  DocumentList sema_documents{&pool};
  std::pmr::vector<std::size_t> sema_indices{&pool};
  DocumentList validate_documents{&pool};
  std::pmr::vector<std::size_t> validate_indices{&pool};
  // The index rank of the schedule's first document; the others follow in schedule order. Later
  // schedules rank after earlier ones.
  std::uint64_t index_rank_base = 0;
  std::atomic<bool> parse_started{false};
  std::int64_t parse_start = 0;
  std::atomic<std::uint64_t> parse_pending{0};
  std::atomic<bool> validation_started{false};
  std::int64_t validation_start = 0;
  WorkerStorage tls;
  std::stop_token stop_token;
  std::vector<DiagnosticResults> diagnostics;
  // Per document: microseconds spent in its rules, added to by parallel rule chunks.
  std::vector<AtomicMicros> validation_micros;
  std::vector<DocumentTimes> times;
  StageTimes stage_times;
  // Set by final validation when it reaches its end.
  bool succeeded = false;
  std::shared_ptr<DocumentGraph> graph;
  ConcurrentFlatMap<BasicDocument*, InvalidationEntry> invalidations;
  std::atomic<bool> graph_updated{false};

  // The single tasks of the current graph, empty when not wired; kept so that the graph's shape can be
  // inspected and the run can tell whether a final validation step exists.
  Task invalidation_task;
  Task before_link_task;
  Task sema_task;
  Task graph_update_task;
  Task final_validation_task;
};

}  // namespace norvex

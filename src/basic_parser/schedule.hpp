#pragma once
// What a caller hands the pipeline to get documents built (`ScheduleDocuments`, `ScheduleOptions`) and
// what it gets back: a `Schedule`, the move-only owner of one `ScheduleData`, consumed by running it on
// an executor and handed back in the run's result for reuse; or a `ScheduleError` saying why none was made.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "basic_parser/document.hpp"
#include "basic_parser/validation/validation_rule.hpp"

namespace spdlog {
class logger;
}

namespace norvex {

class DocumentGraph;
struct ExecutionResult;
struct ScheduleData;

struct ScheduleOptions {
  // Rules whose cost is above it are skipped; `Never` wires no validation at all.
  ValidationTiming validation_timing = ValidationTiming::OnType;
  // The last stage that runs: stages above it get no task, and parsing never raises a document above it.
  BuildState cutoff = BuildState::Validated;
  // Validated documents are validated again.
  bool force_revalidation = false;
  // Notes are attached to the model (for formatters).
  bool attach_comments = false;
  // The lowest tier of documents to validate.
  DocumentTier validation_tier = DocumentTier::Project;
  // Called by a task of its own after every parse-slot task and before linking.
  std::function<void()> before_link;
  // Called at the start and on every way out of the final validation step.
  std::function<void()> before_final_validation;
  std::function<void()> after_final_validation;
  // Called once on a worker with the run's result and whether the run was cancelled.
  std::function<void(ExecutionResult&, bool)> on_finished;
  // Progress at trace level; when null nothing is formatted.
  std::shared_ptr<spdlog::logger> logger;
};

// The documents of one schedule request. The spans are not owned: the caller keeps them alive during
// `Pipeline::schedule`.
struct ScheduleDocuments {
  // Built up to the cutoff; a stage skips a document that already reached the state it produces.
  std::span<const basic_shared_document_t> documents;
  // Their dependencies changed: semantic reset, then linked and validated again.
  std::span<const basic_shared_document_t> invalidated;
  // Linked and validated again without a reset.
  std::span<const basic_shared_document_t> listed;
  // Reset and erased from the graph; not built.
  std::span<const basic_shared_document_t> removed;
  // With a graph, every document that depends on a changed, invalidated or removed one (directly or
  // through others) is invalidated too, scheduled or not; linking updates it, validation records related
  // documents in it.
  std::shared_ptr<DocumentGraph> graph;
};

class Schedule {
 public:
  // An empty schedule: running it builds nothing.
  Schedule();
  Schedule(Schedule&& other) noexcept;
  Schedule& operator=(Schedule&& other) noexcept;
  ~Schedule();

  // False once the schedule was moved from or run.
  bool has_data() const noexcept { return data_ != nullptr; }
  ScheduleOptions& options();
  const ScheduleOptions& options() const;
  ScheduleData& data();
  const ScheduleData& data() const;

 private:
  std::unique_ptr<ScheduleData> data_;
};

struct ScheduleError {
  explicit ScheduleError(std::string message, std::optional<Schedule> input = std::nullopt)
      : message(std::move(message)), input(std::move(input)) {}

  std::string message;
  // The schedule that was passed in to be reused, handed back untouched.
  std::optional<Schedule> input;
};

}  // namespace norvex

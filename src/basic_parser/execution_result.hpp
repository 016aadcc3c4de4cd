#pragma once
// What one run of a schedule delivers: the documents that were scheduled, each document's diagnostics
// per stage, the time spent per document and per stage, and the exception that ended the run, if any.
// `documents`, `diagnostics` and `times` are parallel. `report` turns a result into a verdict and the
// diagnostics report (diagnostics_report.hpp).

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "basic_parser/diagnostic.hpp"
#include "basic_parser/document.hpp"
#include "basic_parser/schedule.hpp"

namespace norvex {

// The diagnostics of one document, by the stage that reported them.
struct DiagnosticResults {
  std::vector<Diagnostic> parser;
  std::vector<Diagnostic> sema;
  std::vector<Diagnostic> validation;

  // False when a diagnostic is an error, or a warning when `warnings_as_errors` is set.
  bool passed(bool warnings_as_errors = false) const noexcept;
  bool empty() const noexcept { return parser.empty() && sema.empty() && validation.empty(); }
  std::size_t size() const noexcept { return parser.size() + sema.size() + validation.size(); }
  // True when no diagnostic is an error.
  explicit operator bool() const noexcept { return passed(false); }
};

struct DocumentTimes {
  std::chrono::microseconds parse{0};
  std::chrono::microseconds ast{0};
  std::chrono::microseconds index{0};
  // The time of the semantic batch the document was resolved in, shared by the batch's documents.
  std::chrono::microseconds sema{0};
  std::chrono::microseconds validate{0};
  // The number of that batch; none when the document was not resolved in the run.
  std::optional<std::uint32_t> sema_group;
};

struct StageTimes {
  // Parsing, syntax trees and indexing of all documents.
  std::chrono::microseconds parse{0};
  std::chrono::microseconds sema{0};
  std::chrono::microseconds validate{0};
  std::chrono::microseconds total{0};
};

struct ExecutionReportOptions {
  // The file the report goes to; standard output when empty.
  std::optional<std::string> output;
  // The lowest severity that fails the run, counted from 0: errors, warnings, information, hints.
  std::uint8_t fail_level = 0;
  // No report at all.
  bool quiet = false;
  // The report is written only when set (and `quiet` is not).
  bool print = true;
  bool json = false;
  // Stage times, parse speed and semantic batches besides the counts.
  bool detailed = false;
};

struct ExecutionResult {
  // The schedule that ran, to be reused; absent when the completion callback took it.
  std::optional<Schedule> schedule;
  std::vector<basic_shared_document_t> documents;
  std::vector<DiagnosticResults> diagnostics;
  std::vector<DocumentTimes> times;
  StageTimes total_times;
  // What a task of the run threw, or the cancellation error.
  std::exception_ptr exception;

  // True when a diagnostic is at or above the failure level. Rethrows the run's exception before
  // writing anything; writes the report when asked, to the output file or standard output (a file
  // that cannot be written raises std::system_error).
  bool report(const ExecutionReportOptions& options) const;
};

}  // namespace norvex

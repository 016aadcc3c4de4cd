#pragma once
// The diagnostics report of a run: per document its path and number of diagnostics and, in the
// detailed form, its stage times in milliseconds, parse speed, semantic batch and source size; then the
// totals and, detailed, the measured times of whole stages. Written as a fixed-width text table or as
// JSON into a memory buffer. Zero times and absent batches show as "-" in the table and null in JSON.
// Each document is read under its shared lock, its text under the text document's.

#include <fmt/format.h>

#include <boost/container/small_vector.hpp>
#include <cstdint>
#include <optional>
#include <span>

#include "basic_parser/execution_result.hpp"

namespace norvex {

struct DocumentReportRow {
  // Milliseconds; parse speed in bytes per millisecond.
  double parse = 0;
  double parse_speed = 0;
  double ast = 0;
  double index = 0;
  double sema = 0;
  double validate = 0;
  std::optional<std::uint32_t> sema_idx;
  // The byte length of the source text; 0 without a text document.
  std::uint64_t file_size = 0;
};

struct ReportTotals {
  // Fixes the batch count: the highest batch of the documents plus one, at least 1.
  explicit ReportTotals(std::span<const DocumentTimes> times);

  // Fills the row of a document, whose lock the caller holds shared, and adds it to the totals. A
  // batch's time counts once, however many documents it resolved.
  void add(DocumentReportRow& row, const BasicDocument& document, const DocumentTimes& times);

  std::uint64_t diagnostics = 0;
  double parse = 0;
  double parse_speed = 0;
  double ast = 0;
  double index = 0;
  double sema = 0;
  double validate = 0;
  std::optional<std::uint32_t> batches;
  std::uint64_t file_size = 0;
  boost::container::small_vector<std::uint8_t, 512> seen_batches;
};

// Both throw std::out_of_range when the result has fewer diagnostics lists or times than documents.
void write_diagnostics_table(fmt::memory_buffer& out, const ExecutionResult& result, bool detailed);
void write_diagnostics_json(fmt::memory_buffer& out, const ExecutionResult& result, bool detailed);

}  // namespace norvex

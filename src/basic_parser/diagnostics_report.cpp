#include "basic_parser/diagnostics_report.hpp"

#include <algorithm>
#include <array>
#include <boost/url/pct_string_view.hpp>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fs/paths.hpp"

namespace norvex {

namespace {

double milliseconds(std::chrono::microseconds time) { return static_cast<double>(time.count()) / 1000.0; }

// The path part of the document's URL, percent-decoded ("+" stays "+"); the caller holds the
// document's lock.
std::string document_path(const BasicDocument& document) {
  const std::string_view encoded = fs::url_path_view(document.url());
  const auto checked = boost::urls::make_pct_string_view(encoded);
  if (!checked) return std::string(encoded);
  boost::urls::encoding_opts options;
  options.space_as_plus = false;
  return checked->decode(options);
}

// One document of the report.
struct ReportLine {
  std::string path;
  std::uint64_t diagnostics = 0;
  DocumentReportRow row;
};

struct Report {
  std::vector<ReportLine> lines;
  ReportTotals totals;
};

Report gather(const ExecutionResult& result) {
  Report report{{}, ReportTotals(result.times)};
  report.lines.resize(result.documents.size());
  for (std::size_t i = 0; i < result.documents.size(); ++i) {
    ReportLine& line = report.lines[i];
    line.diagnostics = result.diagnostics.at(i).size();
    const DocumentTimes& times = result.times.at(i);
    auto document = result.documents[i].lock_shared();
    line.path = document_path(**document);
    report.totals.add(line.row, **document, times);
    report.totals.diagnostics += line.diagnostics;
  }
  ReportTotals& totals = report.totals;
  totals.parse_speed = totals.parse != 0 ? static_cast<double>(totals.file_size) / totals.parse : 0;
  return report;
}

using Out = std::back_insert_iterator<fmt::memory_buffer>;

// The table's columns after the count, each as wide as its title.
constexpr std::array<std::string_view, 7> detailed_titles{
    "Parse, ms", "Parse speed, B/ms", "AST, ms", "Index, ms", "Sema, ms", "Sema idx", "Validate, ms"};

void table_cell(Out out, double value, std::size_t width) {
  if (value == 0) {
    fmt::format_to(out, " | {:>{}}", "-", width);
  } else {
    fmt::format_to(out, " | {:>{}.2f}", value, width);
  }
}

// Zero and absent values show as "-".
void table_line(Out out, std::string_view path, std::size_t width, std::uint64_t diagnostics,
                const std::optional<DocumentReportRow>& columns) {
  fmt::format_to(out, "{:<{}s} | {:>11d}", path, width, diagnostics);
  if (columns) {
    const double values[] = {columns->parse, columns->parse_speed, columns->ast, columns->index,
                             columns->sema};
    for (std::size_t i = 0; i < std::size(values); ++i) table_cell(out, values[i], detailed_titles[i].size());
    if (columns->sema_idx) {
      fmt::format_to(out, " | {:>{}d}", *columns->sema_idx, detailed_titles[5].size());
    } else {
      fmt::format_to(out, " | {:>{}}", "-", detailed_titles[5].size());
    }
    table_cell(out, columns->validate, detailed_titles[6].size());
  }
  fmt::format_to(out, "\n");
}

// The totals in the shape of a document's row; the batch count stands in the batch column.
DocumentReportRow totals_row(const ReportTotals& totals) {
  return {totals.parse, totals.parse_speed, totals.ast,     totals.index,
          totals.sema,  totals.validate,    totals.batches, totals.file_size};
}

// A JSON string: quotes, backslashes and control characters escaped, valid UTF-8 kept as it is, and
// every byte that is not valid UTF-8 replaced by U+FFFD, so the text always parses.
void json_string(Out out, std::string_view text) {
  *out++ = '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      fmt::format_to(out, "\\{}", static_cast<char>(c));
    } else if (c == '\n') {
      fmt::format_to(out, "\\n");
    } else if (c == '\r') {
      fmt::format_to(out, "\\r");
    } else if (c == '\t') {
      fmt::format_to(out, "\\t");
    } else if (c < 0x20 || c == 0x7f) {
      fmt::format_to(out, "\\u{:04x}", c);
    } else if (c < 0x80) {
      *out++ = static_cast<char>(c);
    } else {
      const std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
      bool valid = length != 0 && c <= 0xf4 && i + length <= text.size();
      for (std::size_t k = 1; valid && k < length; ++k)
        valid = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
      if (valid && length >= 3) {
        const auto second = static_cast<unsigned char>(text[i + 1]);
        // No overlong forms, surrogates or code points above U+10FFFF.
        valid = !(c == 0xe0 && second < 0xa0) && !(c == 0xed && second >= 0xa0) &&
                !(c == 0xf0 && second < 0x90) && !(c == 0xf4 && second >= 0x90);
      }
      if (!valid) {
        fmt::format_to(out, "\\ufffd");
        ++i;
        continue;
      }
      std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(i), length, out);
      i += length;
      continue;
    }
    ++i;
  }
  *out++ = '"';
}

// Members of one JSON object, one per line at an indentation, commas on all but the last.
class JsonObject {
 public:
  JsonObject(Out out, std::size_t indent) : out_(out), indent_(indent) {}

  void number(std::string_view name, double value) {
    if (value == 0) {
      member(name, "null");
    } else {
      member(name, fmt::format("{:.2f}", value));
    }
  }
  void batch(std::string_view name, std::optional<std::uint32_t> value) {
    if (value) {
      member(name, fmt::format("{:d}", *value));
    } else {
      member(name, "null");
    }
  }
  void count(std::string_view name, std::uint64_t value) { member(name, fmt::format("{}", value)); }
  void text(std::string_view name, std::string_view value) {
    fmt::memory_buffer quoted;
    json_string(std::back_inserter(quoted), value);
    member(name, std::string_view(quoted.data(), quoted.size()));
  }
  void row(const DocumentReportRow& row) {
    number("parse", row.parse);
    number("parse_speed", row.parse_speed);
    number("ast", row.ast);
    number("index", row.index);
    number("sema", row.sema);
    batch("sema_idx", row.sema_idx);
    number("validate", row.validate);
    count("file_size", row.file_size);
  }
  // Ends the last member's line.
  void close() {
    if (open_) fmt::format_to(out_, "\n");
  }

 private:
  void member(std::string_view name, std::string_view value) {
    if (open_) fmt::format_to(out_, ",\n");
    fmt::format_to(out_, "{:{}}\"{}\": {}", "", indent_, name, value);
    open_ = true;
  }

  Out out_;
  std::size_t indent_;
  bool open_ = false;
};

}  // namespace

ReportTotals::ReportTotals(std::span<const DocumentTimes> times) {
  std::optional<std::uint32_t> highest;
  for (const DocumentTimes& t : times)
    if (t.sema_group && (!highest || *t.sema_group > *highest)) highest = t.sema_group;
  batches = highest ? *highest + 1 : 1;
  seen_batches.assign(*batches, 0);
}

void ReportTotals::add(DocumentReportRow& row, const BasicDocument& document, const DocumentTimes& times) {
  row.parse = milliseconds(times.parse);
  row.ast = milliseconds(times.ast);
  row.index = milliseconds(times.index);
  row.sema = milliseconds(times.sema);
  row.validate = milliseconds(times.validate);
  row.sema_idx = times.sema_group;
  parse += row.parse;
  ast += row.ast;
  index += row.index;
  validate += row.validate;
  if (times.sema_group && *times.sema_group < seen_batches.size() && seen_batches[*times.sema_group] == 0) {
    seen_batches[*times.sema_group] = 1;
    sema += row.sema;
  }
  row.file_size = 0;
  if (const auto& text = document.text_document()) {
    auto locked = text->lock_shared();
    row.file_size = locked->text().size();
  }
  row.parse_speed = row.parse != 0 ? static_cast<double>(row.file_size) / row.parse : 0;
  file_size += row.file_size;
}

void write_diagnostics_table(fmt::memory_buffer& out, const ExecutionResult& result, bool detailed) {
  const Report report = gather(result);
  std::size_t width = 4;
  for (const ReportLine& line : report.lines) width = std::max(width, line.path.size());

  auto it = std::back_inserter(out);
  std::string titles = "Diagnostics";
  if (detailed)
    for (std::string_view title : detailed_titles) titles += fmt::format(" | {}", title);
  fmt::format_to(it, "{:<{}s} | {:s}\n", "Path", width, titles);
  const std::size_t separator = width + (detailed ? 105 : 14);
  fmt::format_to(it, "{:=<{}}\n", "", separator);
  for (const ReportLine& line : report.lines) {
    table_line(it, line.path, width, line.diagnostics, detailed ? std::optional(line.row) : std::nullopt);
  }
  fmt::format_to(it, "{:=<{}}\n", "", separator);

  const ReportTotals& totals = report.totals;
  table_line(it, "Total", width, totals.diagnostics,
             detailed ? std::optional(totals_row(totals)) : std::nullopt);
  if (detailed) {
    const StageTimes& stages = result.total_times;
    const DocumentReportRow real{
        0, 0, milliseconds(stages.parse), 0, milliseconds(stages.sema), milliseconds(stages.validate)};
    table_line(it, "Real", width, totals.diagnostics, real);
  }
}

void write_diagnostics_json(fmt::memory_buffer& out, const ExecutionResult& result, bool detailed) {
  const Report report = gather(result);
  auto it = std::back_inserter(out);
  fmt::format_to(it, "{{\n  \"documents\": [");
  for (std::size_t i = 0; i < report.lines.size(); ++i) {
    const ReportLine& line = report.lines[i];
    fmt::format_to(it, "{}\n    {{\n", i == 0 ? "" : ",");
    JsonObject document(it, 6);
    document.text("path", line.path);
    document.count("diagnostics", line.diagnostics);
    if (detailed) document.row(line.row);
    document.close();
    fmt::format_to(it, "    }}");
  }
  fmt::format_to(it, "\n  ],\n  \"total\": {{\n");
  const ReportTotals& totals = report.totals;
  JsonObject total(it, 4);
  total.count("diagnostics", totals.diagnostics);
  if (detailed) total.row(totals_row(totals));
  total.close();
  fmt::format_to(it, "  }}");
  if (detailed) {
    fmt::format_to(it, ",\n  \"real\": {{\n");
    const StageTimes& stages = result.total_times;
    JsonObject real(it, 4);
    real.number("ast", milliseconds(stages.parse));
    real.number("sema", milliseconds(stages.sema));
    real.number("validate", milliseconds(stages.validate));
    real.number("total", milliseconds(stages.total));
    real.close();
    fmt::format_to(it, "  }}");
  }
  fmt::format_to(it, "\n}}\n");
}

}  // namespace norvex

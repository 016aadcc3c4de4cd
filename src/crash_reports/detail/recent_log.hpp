#pragma once

// The ring of recent log records behind the recent-log sink, one record's text in a report, and
// the walk over the process's records, newest first.

#include <fmt/format.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/sink.h>

#include <array>
#include <boost/circular_buffer.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "core/crash_hook.hpp"

namespace norvex::crash_reports::detail {

using norvex::detail::ReportBuffer;

// One log record, copied whole: nothing in it points into the logger's message, which is gone
// when the report reads the record.
struct RecentLogRecord {
  static constexpr std::size_t max_name_length = 24;

  std::array<char, max_name_length> name_bytes{};
  std::size_t name_length = 0;
  spdlog::level::level_enum level = spdlog::level::trace;
  std::chrono::system_clock::time_point time;
  std::size_t thread_id = 0;
  // Empty when the record has no source location.
  std::string source_file;
  std::string function;
  // 0 when the record has none, or a negative one.
  std::uint64_t line = 0;
  fmt::basic_memory_buffer<char, 250> text;

  std::string_view logger_name() const { return {name_bytes.data(), name_length}; }
  std::string_view message() const { return {text.data(), text.size()}; }
};

// Keeps the last `capacity` records that reach it; records nothing while a crash is reported, so
// the report's own log lines never enter the ring it prints.
class CrashReportSink final : public spdlog::sinks::sink {
 public:
  static constexpr std::size_t capacity = 128;

  void log(const spdlog::details::log_msg& message) override;
  void flush() override {}
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

  // Calls `visit` with each record, newest first, under the sink's lock.
  template <typename Visit>
  void for_each_newest_first(Visit&& visit) const {
    std::lock_guard lock(mutex_);
    for (auto it = ring_.rbegin(); it != ring_.rend(); ++it) {
      visit(*it);
    }
  }

 private:
  mutable std::mutex mutex_;
  // Its room is taken at the first record, so a process that never logs to it pays nothing.
  boost::circular_buffer<RecentLogRecord> ring_;
};

// The text a record keeps: a line of the JSON-RPC traffic log ("-->" or "<--") keeps only its
// first line, which names the message; the rest would be a document's contents.
std::string_view recorded_payload(std::string_view payload);

// Appends "[time] [logger] [level] file:line text\n": the time in UTC with the clock's fraction,
// the file without the build's source root; no " file:line" for a record without a file.
void format_recent_log_record(ReportBuffer& out, const RecentLogRecord& record);

// The process's recent-log sink.
CrashReportSink& recent_log_sink();

// Appends every record of the process's sink, newest first.
void append_recent_records(ReportBuffer& out);

}  // namespace norvex::crash_reports::detail

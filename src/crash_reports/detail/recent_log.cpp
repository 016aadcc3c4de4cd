#include "crash_reports/detail/recent_log.hpp"

#include <time.h>

#include <algorithm>

#include "core/build_info.hpp"
#include "core/contract.hpp"
#include "crash_reports/crash_handlers.hpp"
#include "crash_reports/recent_log.hpp"

namespace norvex::crash_reports::detail {

std::string_view recorded_payload(std::string_view payload) {
  if (payload.size() > 2 && (payload.starts_with("-->") || payload.starts_with("<--"))) {
    return payload.substr(0, payload.find_first_of("\r\n"));
  }
  return payload;
}

void CrashReportSink::log(const spdlog::details::log_msg& message) {
  if (is_crashing()) {
    return;
  }
  const std::string_view payload = recorded_payload({message.payload.data(), message.payload.size()});
  RecentLogRecord record;
  const std::string_view name(message.logger_name.data(), message.logger_name.size());
  record.name_length = std::min(name.size(), RecentLogRecord::max_name_length);
  std::copy_n(name.data(), record.name_length, record.name_bytes.data());
  record.level = message.level;
  record.time = message.time;
  record.thread_id = message.thread_id;
  if (message.source.filename != nullptr) {
    record.source_file = message.source.filename;
  }
  if (message.source.funcname != nullptr) {
    record.function = message.source.funcname;
  }
  record.line = message.source.line > 0 ? static_cast<std::uint64_t>(message.source.line) : 0;
  record.text.append(payload.data(), payload.data() + payload.size());

  std::lock_guard lock(mutex_);
  if (ring_.capacity() == 0) {
    ring_.set_capacity(capacity);
  }
  ring_.push_back(std::move(record));
}

void format_recent_log_record(ReportBuffer& out, const RecentLogRecord& record) {
  using namespace std::chrono;
  const auto since_epoch = record.time.time_since_epoch();
  const auto seconds = floor<std::chrono::seconds>(since_epoch);
  const auto fraction = duration_cast<nanoseconds>(since_epoch - seconds).count();
  const time_t whole = static_cast<time_t>(seconds.count());
  tm utc{};
  gmtime_r(&whole, &utc);
  const spdlog::string_view_t level = spdlog::level::to_string_view(record.level);
  auto it = fmt::appender(out);
  fmt::format_to(it, "[{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:09}] [{}] [{}]", utc.tm_year + 1900,
                 utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction,
                 record.logger_name(), std::string_view(level.data(), level.size()));
  if (!record.source_file.empty()) {
    fmt::format_to(it, " {}:{}", norvex::detail::strip_source_root(record.source_file, NORVEX_SOURCE_ROOT),
                   record.line);
  }
  fmt::format_to(it, " {}\n", record.message());
}

CrashReportSink& recent_log_sink() {
  // Never destroyed: a logger in a static object may still log while the process exits.
  static CrashReportSink* const sink = new CrashReportSink;
  return *sink;
}

void append_recent_records(ReportBuffer& out) {
  recent_log_sink().for_each_newest_first(
      [&out](const RecentLogRecord& record) { format_recent_log_record(out, record); });
}

}  // namespace norvex::crash_reports::detail

namespace norvex::crash_reports {

std::shared_ptr<spdlog::sinks::sink> backtrace_sink() {
  static const std::shared_ptr<spdlog::sinks::sink> shared(&detail::recent_log_sink(),
                                                           [](spdlog::sinks::sink*) {});
  return shared;
}

}  // namespace norvex::crash_reports

#pragma once

// Crash report files: the settings of one report, the report's file names, the folder that keeps
// the last few reports, storing a report zstd-compressed and sending it by HTTPS PUT to the
// crash-report service, and the upload address, which has no built-in value: with none set,
// reports are stored and never sent.

#include <fmt/format.h>
#include <spdlog/logger.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/crash_hook.hpp"
#include "http/request.hpp"

namespace norvex::crash_reports {

// Everything one report needs, from the crash message to the storage and upload steps.
struct ReportOptions {
  // The crash message, the head of the report.
  std::string_view message;
  // The crash-report service's base address; empty: nothing is sent.
  std::optional<std::string_view> server_url;
  // The report text is cut to this many bytes before it is compressed.
  std::size_t max_report_size = 10 * 1024 * 1024;
  // The bound of each wait on the network during the upload.
  std::chrono::milliseconds request_timeout{60000};
  // The least time between two upload progress lines.
  std::chrono::milliseconds progress_interval{250};
  std::string_view application = "norvex-crash";
  std::string_view version;
  // When the crash was reported; the upload file name carries it in UTC.
  std::time_t crash_time = 0;
  std::uint64_t signature = 0;
  // The folder's name under the user's local data folder.
  std::string_view product = "norvex";
  bool keep_local_copy = true;
  // How many earlier reports the folder keeps before a new one is added.
  std::size_t retention = 4;
  // Where the storage and upload steps log; empty: no log lines.
  std::shared_ptr<spdlog::logger> logger;
};

// The parts of a report's file names.
struct FilenameParts {
  std::string_view application;
  std::string_view version;
  std::time_t crash_time = 0;
  std::uint64_t signature = 0;
  std::string_view extension;
};

// Appends a report file name: "{application}-{version}-{signature:019}.{extension}" when `local`;
// the upload name adds "-linux-x86_64-{YYYYMMDD}-{hhmmss}" (the crash time in UTC) after the
// version. An empty version or extension is left out with its separator. Throws
// `fmt::format_error` ("time_t value out of range") for a time that has no calendar date.
void format_report_filename(norvex::detail::ReportBuffer& out, const FilenameParts& parts, bool local);
std::string local_report_filename(const FilenameParts& parts);
std::string upload_report_filename(const FilenameParts& parts);

// The user's local data folder (LOCALAPPDATA, else XDG_DATA_HOME, else ~/.local/share) joined
// with the product name. Throws `std::bad_optional_access` when the environment names none.
std::filesystem::path report_directory(const ReportOptions& options);

// Removes the oldest report files of `application` ("{application}-*.txt.zst") from `directory`
// until `keep` are left, and returns how many it removed. Other files are never touched: the
// folder may hold anything a user put there. Files that cannot be removed stay. Throws
// `std::filesystem::filesystem_error` when the folder cannot be listed.
std::size_t prune_report_directory(const std::filesystem::path& directory, std::size_t keep,
                                   std::string_view application = "norvex-crash");

// What became of one report: why it was not stored (its folder or its file could not be written,
// or "file exists": a report of the same crash was stored before), and why it was not sent.
struct ReportOutcome {
  std::error_code stored;
  std::error_code sent;
};

// Stores the report (the message, "\n---\n\nBacktrace:\n\n" and the recent log records, newest
// first, cut to `max_report_size`, zstd-compressed) under its local name and, when a server is
// set, uploads it, also when it could not be stored. A report of the same crash (the same local
// name) is stored and sent once: the second call gives "file exists" and does nothing. The file
// appears whole or not at all, so a failed write never hides the next report of the crash.
// Throws `std::bad_optional_access` when there is no local data folder and
// `std::filesystem::filesystem_error` when the folder cannot be listed.
ReportOutcome store_and_upload_report(const ReportOptions& options);
// The same, giving the first failure (storing, then sending) or success.
std::error_code write_and_upload_report(const ReportOptions& options);

// A failed zstd call's result as an error code of the "zstd" category.
std::error_code zstd_error_code(std::size_t result);

// The upload's progress callback: logs "-- Crash report uploaded: {}%" through the options'
// logger, at most once per progress interval; nothing when there is no logger.
class UploadProgressLogger {
 public:
  // `options` must outlive the logger.
  explicit UploadProgressLogger(const ReportOptions& options) : options_(&options) {}

  void operator()(http::Progress progress);
  // The same at a given moment.
  void log_at(http::Progress progress, std::chrono::system_clock::time_point now);

 private:
  const ReportOptions* options_;
  std::optional<std::chrono::system_clock::time_point> last_;
};

// The crash-report service's base address. Only an https URL is taken; another one is refused
// with a line on standard error and leaves the setting as it was. An empty text clears it.
// At installation the crash handlers take it from the environment variable
// NORVEX_CRASH_REPORT_URL.
bool set_server_url(std::string_view url);
std::optional<std::string> server_url();

}  // namespace norvex::crash_reports

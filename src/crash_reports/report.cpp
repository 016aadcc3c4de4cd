#include "crash_reports/report.hpp"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <boost/url/parse.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "core/process.hpp"
#include "crash_reports/detail/message.hpp"
#include "crash_reports/detail/recent_log.hpp"

namespace norvex::crash_reports {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view report_extension = ".txt.zst";
constexpr int compression_level = 5;

// Writes the whole file or fails; the caller renames it into place only when it is complete.
std::error_code write_file(const fs::path& path, std::span<const std::byte> bytes) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file < 0) {
    return norvex::detail::last_error();
  }
  std::error_code error;
  while (!bytes.empty()) {
    const ssize_t written = ::write(file, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      error = written < 0 ? norvex::detail::last_error() : std::make_error_code(std::errc::io_error);
      break;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  if (::close(file) != 0 && !error) {
    error = norvex::detail::last_error();
  }
  return error;
}

// Stores the compressed report at `path` through a file beside it that is renamed into place once
// complete: a file at `path` always holds a whole report.
std::error_code store_report(const fs::path& path, std::span<const std::byte> bytes) {
  fs::path partial = path;
  partial += ".partial";
  std::error_code error = write_file(partial, bytes);
  if (!error) {
    fs::rename(partial, path, error);
  }
  if (error) {
    std::error_code ignored;
    fs::remove(partial, ignored);
  }
  return error;
}

template <typename... Args>
void log(const ReportOptions& options, spdlog::level::level_enum level, fmt::format_string<Args...> format,
         Args&&... args) {
  if (options.logger != nullptr) {
    options.logger->log(level, format, std::forward<Args>(args)...);
  }
}

std::error_code upload_report(std::span<const std::byte> compressed, const ReportOptions& options,
                              const FilenameParts& parts) {
  std::string_view base = *options.server_url;
  while (base.ends_with('/')) {
    base.remove_suffix(1);
  }
  const http::Header headers[] = {{"Content-Type", "application/zstd"}};
  http::Request request;
  request.url = boost::urls::url(
      boost::urls::parse_absolute_uri(fmt::format("{}/{}", base, upload_report_filename(parts))).value());
  request.method = "PUT";
  request.headers = headers;
  request.timeout = options.request_timeout;
  request.max_redirects = 15;
  request.logger = options.logger;
  UploadProgressLogger progress(options);
  const http::FileRequestResult result =
      http::upload(std::move(request), compressed, [&progress](http::Progress step) { progress(step); });
  if (!result.error) {
    log(options, spdlog::level::info, "Crash report fully uploaded {} bytes", result.progress.done);
  }
  return result.error;
}

class ZstdCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "zstd"; }
  std::string message(int value) const override {
    // The code is the failed call's result cut to int: widen it back.
    return ZSTD_getErrorName(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(value)));
  }
};

struct ServerAddress {
  std::mutex mutex;
  std::string url;
};

ServerAddress& server_address() {
  // Never destroyed: a crash while the process exits still reads it.
  static ServerAddress* const address = new ServerAddress;
  return *address;
}

bool is_https_url(std::string_view url) {
  const auto parsed = boost::urls::parse_absolute_uri(url);
  return parsed && parsed->scheme_id() == boost::urls::scheme::https && parsed->has_authority() &&
         !parsed->host().empty();
}

}  // namespace

void format_report_filename(norvex::detail::ReportBuffer& out, const FilenameParts& parts, bool local) {
  auto it = fmt::appender(out);
  fmt::format_to(it, "{}", parts.application);
  if (!parts.version.empty()) {
    fmt::format_to(it, "-{}", parts.version);
  }
  if (!local) {
    tm utc{};
    if (gmtime_r(&parts.crash_time, &utc) == nullptr) {
      throw fmt::format_error("time_t value out of range");
    }
    fmt::format_to(it, "-{}-{}-{}{:02d}{:02d}-{:02d}{:02d}{:02d}", detail::os_name(), detail::arch_name(),
                   utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  }
  fmt::format_to(it, "-{:0{}d}", parts.signature, 19);
  if (!parts.extension.empty()) {
    if (!parts.extension.starts_with('.')) {
      out.push_back('.');
    }
    fmt::format_to(it, "{}", parts.extension);
  }
}

std::string local_report_filename(const FilenameParts& parts) {
  fmt::memory_buffer out;
  format_report_filename(out, parts, true);
  return fmt::to_string(out);
}

std::string upload_report_filename(const FilenameParts& parts) {
  fmt::memory_buffer out;
  format_report_filename(out, parts, false);
  return fmt::to_string(out);
}

fs::path report_directory(const ReportOptions& options) {
  return user_local_data_dir() / fs::path(options.product);
}

std::size_t prune_report_directory(const fs::path& directory, std::size_t keep,
                                   std::string_view application) {
  const std::string prefix = fmt::format("{}-", application);
  std::vector<std::pair<fs::file_time_type, fs::path>> reports;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    std::error_code error;
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(error) || !name.starts_with(prefix) || !name.ends_with(report_extension)) {
      continue;
    }
    fs::file_time_type written = entry.last_write_time(error);
    reports.emplace_back(error ? fs::file_time_type::min() : written, entry.path());
  }
  if (reports.size() <= keep) {
    return 0;
  }
  std::ranges::sort(reports, std::greater<>{}, &std::pair<fs::file_time_type, fs::path>::first);
  std::size_t removed = 0;
  for (std::size_t i = keep; i < reports.size(); ++i) {
    std::error_code error;
    removed += fs::remove(reports[i].second, error) ? 1 : 0;
  }
  return removed;
}

ReportOutcome store_and_upload_report(const ReportOptions& options) {
  if (!options.keep_local_copy && options.server_url) {
    return {.stored = {}, .sent = std::make_error_code(std::errc::invalid_argument)};
  }
  const FilenameParts parts{options.application, options.version, options.crash_time, options.signature,
                            report_extension};
  ReportOutcome outcome;
  std::optional<fs::path> local_path;
  if (options.keep_local_copy) {
    const fs::path directory = report_directory(options);
    fs::create_directories(directory, outcome.stored);
    if (outcome.stored) {
      log(options, spdlog::level::err, "Failed to create local crash report directory at {}: {}",
          directory.string(), outcome.stored.message());
    } else {
      local_path = directory / local_report_filename(parts);
      std::error_code status_error;
      if (fs::exists(fs::status(*local_path, status_error))) {
        log(options, spdlog::level::info, "Similar crash already exists at {}, not uploading",
            local_path->string());
        outcome.stored = std::make_error_code(std::errc::file_exists);
        return outcome;
      }
      prune_report_directory(directory, options.retention, options.application);
    }
  }

  fmt::basic_memory_buffer<char, 500> text;
  fmt::format_to(fmt::appender(text), "{}\n---\n\nBacktrace:\n\n", options.message);
  detail::append_recent_records(text);
  const std::size_t size = std::min(text.size(), options.max_report_size);

  std::vector<std::byte> compressed(ZSTD_compressBound(size));
  const std::size_t result =
      ZSTD_compress(compressed.data(), compressed.size(), text.data(), size, compression_level);
  if (ZSTD_isError(result) != 0) {
    // Nothing to store or send.
    outcome.stored = zstd_error_code(result);
    return outcome;
  }
  compressed.resize(result);

  if (local_path) {
    outcome.stored = store_report(*local_path, compressed);
    if (outcome.stored) {
      log(options, spdlog::level::err, "Failed to store crash report at {}: {}", local_path->string(),
          outcome.stored.message());
    } else {
      log(options, spdlog::level::info, "Local copy of crash report can be found at {}",
          local_path->string());
    }
  }
  if (options.server_url) {
    outcome.sent = upload_report(compressed, options, parts);
  }
  return outcome;
}

std::error_code write_and_upload_report(const ReportOptions& options) {
  const ReportOutcome outcome = store_and_upload_report(options);
  return outcome.stored ? outcome.stored : outcome.sent;
}

std::error_code zstd_error_code(std::size_t result) {
  static const ZstdCategory category;
  return {static_cast<int>(result), category};
}

void UploadProgressLogger::operator()(http::Progress progress) {
  log_at(progress, std::chrono::system_clock::now());
}

void UploadProgressLogger::log_at(http::Progress progress, std::chrono::system_clock::time_point now) {
  if (options_->logger == nullptr) {
    return;
  }
  if (last_ && now - *last_ < options_->progress_interval) {
    return;
  }
  options_->logger->info("-- Crash report uploaded: {}%",
                         static_cast<double>(progress.done) * 100.0 / static_cast<double>(progress.total));
  last_ = now;
}

bool set_server_url(std::string_view url) {
  if (!url.empty() && !is_https_url(url)) {
    // The address itself is not repeated: it may carry credentials.
    std::fputs("Crash report upload address refused: only an https URL is used; reports are not sent\n",
               stderr);
    return false;
  }
  auto& address = server_address();
  std::lock_guard lock(address.mutex);
  address.url = url;
  return true;
}

std::optional<std::string> server_url() {
  auto& address = server_address();
  std::lock_guard lock(address.mutex);
  return address.url.empty() ? std::nullopt : std::optional(address.url);
}

}  // namespace norvex::crash_reports

// Crashes after logging a few records, so that the report tests can watch a whole crash report
// from outside: what reaches standard error, the stored file, and what is sent. Options:
//   --upload          switch uploads on (off when the library loads)
//   --deadline MS     the report deadline
//   --file-limit N    refuse to write files larger than N bytes (RLIMIT_FSIZE)
//   --model FILE      read a model and log it as the language server's traffic log would
//   --crash-logger    set a crash logger that carries the recent-log sink
//   --contract        fail a contract check instead of faulting
//   --text TEXT       report a crash described by TEXT instead of faulting
// Every connect() the process makes is announced on standard error as "[connect]".

#include <fmt/format.h>
#include <spdlog/logger.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "core/contract.hpp"
#include "core/crash_hook.hpp"
#include "crash_reports/crash_handlers.hpp"
#include "crash_reports/detail/report.hpp"
#include "crash_reports/recent_log.hpp"

extern "C" int connect(int socket, const sockaddr* address, socklen_t length) {
  constexpr std::string_view line = "[connect]\n";
  [[maybe_unused]] const auto written = write(2, line.data(), line.size());
  return static_cast<int>(syscall(SYS_connect, socket, address, length));
}

namespace {

int* volatile null_pointer = nullptr;
volatile bool ready = false;

[[gnu::noinline, gnu::no_sanitize("null", "thread")]] void crash_in_report_helper() { *null_pointer = 1; }

}  // namespace

int main(int argc, char** argv) {
  namespace crash_reports = norvex::crash_reports;
  auto logger = std::make_shared<spdlog::logger>("app", crash_reports::backtrace_sink());
  bool contract = false;
  const char* text = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--upload") {
      crash_reports::set_upload_enabled(true);
    } else if (option == "--deadline" && i + 1 < argc) {
      crash_reports::set_report_deadline(std::chrono::milliseconds(std::stoi(argv[++i])));
    } else if (option == "--file-limit" && i + 1 < argc) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlim_t limit = std::stoul(argv[++i]);
      const rlimit file_size{limit, limit};
      setrlimit(RLIMIT_FSIZE, &file_size);
    } else if (option == "--model" && i + 1 < argc) {
      std::ifstream file(argv[++i], std::ios::binary);
      std::ostringstream text;
      text << file.rdbuf();
      const std::string model = std::move(text).str();
      logger->info("loaded a model of {} bytes", model.size());
      const std::string frame =
          fmt::format(R"({{"jsonrpc":"2.0","method":"textDocument/didOpen","text":"{}"}})", model);
      logger->info("--> Content-Length: {}\r\n\r\n{}", frame.size(), frame);
    } else if (option == "--crash-logger") {
      crash_reports::set_logger(std::make_shared<spdlog::logger>("crash", crash_reports::backtrace_sink()));
    } else if (option == "--contract") {
      contract = true;
    } else if (option == "--text" && i + 1 < argc) {
      text = argv[++i];
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  logger->info("first");
  logger->info("second");
  logger->info("third");
  if (contract) {
    NORVEX_PRECONDITION(ready, "not ready after {} records", 3);
  }
  if (text != nullptr) {
    crash_reports::report_crash_with_text(text, {.include_system_info = true});
  }
  crash_in_report_helper();
  return 0;
}

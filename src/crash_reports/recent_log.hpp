#pragma once

// The recent-log sink: an spdlog sink that keeps the last log records of the process for the end
// of a crash report. Nothing in the library adds it to a logger; a host that wants its log lines
// in crash reports adds it to its own loggers.

#include <spdlog/sinks/sink.h>

#include <memory>

namespace norvex::crash_reports {

// The process's one recent-log sink. It stays alive until the process ends, so a logger may keep
// it for as long as it likes.
std::shared_ptr<spdlog::sinks::sink> backtrace_sink();

}  // namespace norvex::crash_reports

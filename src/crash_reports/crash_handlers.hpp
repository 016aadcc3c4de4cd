#pragma once

// Installation of the process's crash handlers, and the process-wide switches of the crash
// reporter: whether a crash is being reported, whether reports may be uploaded, and how long a
// failing thread waits for its report.

#include <chrono>
#include <exception>

namespace norvex {

// Installs the crash handlers once per process: the terminate handler and handlers on an
// alternate signal stack for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT; then starts the
// "crash-handler" thread. A static initialiser of this library calls it, so the handlers stand
// before any code of the host runs (in a Python host, they replace faulthandler's for these
// signals); later calls return at once.
void ensure_crash_handlers();

}  // namespace norvex

namespace norvex::crash_reports {

// True from the moment a crash handler has handed a crash over until the process ends. Log
// sinks stop forwarding while it holds.
bool is_crashing() noexcept;

// Whether a crash report may be sent to the crash-report service; off when the library loads.
void set_upload_enabled(bool enabled) noexcept;
bool upload_enabled() noexcept;

// How long a failing thread waits for the crash-handler thread to write the report and end the
// process before ending it itself with exit code 1; 90 seconds unless changed.
std::chrono::milliseconds report_deadline() noexcept;
void set_report_deadline(std::chrono::milliseconds deadline) noexcept;

// The handler that the installation passes to std::set_terminate.
std::terminate_handler terminate_handler_address() noexcept;

}  // namespace norvex::crash_reports

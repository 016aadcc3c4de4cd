// How the process ends after a fatal report (a failed contract, a crash report): the exit status 1 that
// callers and tests rely on, or abort() for fuzz targets.
#pragma once

namespace norvex::detail {

enum class FatalExit {
  exit_status,  // _Exit(1): no exit handlers, a status scripts and tests can check
  abort,        // abort(): a signal that fuzzing engines take for a crash, so they keep the input
};

// Chooses how `fatal_exit` ends the process; the default is `FatalExit::exit_status`.
void set_fatal_exit(FatalExit mode) noexcept;
FatalExit get_fatal_exit() noexcept;

// Ends the process the chosen way, once its report has been written and flushed.
[[noreturn]] void fatal_exit() noexcept;

}  // namespace norvex::detail

// Linked into every fuzz target: a failed contract or a crash report ends the process with abort().
//
// Elsewhere these end with _Exit(1), a status that scripts and tests check. libFuzzer (and the GCC driver)
// only keep the input that caused a crash when the process dies of a signal, so under _Exit(1) the input
// behind a contract failure would be lost. Choosing the ending here, from a static initialiser that runs
// before the first input, keeps the switch out of the libraries themselves: the same objects serve normal
// builds, tests and fuzz targets, and only a fuzz executable links this file.
#include "core/fatal_exit.hpp"

namespace {

[[maybe_unused]] const bool fuzz_targets_abort = [] {
  norvex::detail::set_fatal_exit(norvex::detail::FatalExit::abort);
  return true;
}();

}  // namespace

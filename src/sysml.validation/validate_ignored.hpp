#pragma once
// The process-wide switch NORVEX_VALIDATE_IGNORED: when it is on, the subsetting rule also checks the implied
// subsettings that semantic analysis marked as ignored by validation. The environment is read once, on the
// first use of the switch; the variable counts as set whatever its value, an empty one included.

namespace norvex::sysml {

bool validate_ignored() noexcept;
// Replaces the state; the first use reads the environment before, so a later first read cannot undo it.
void set_validate_ignored(bool value) noexcept;

}  // namespace norvex::sysml

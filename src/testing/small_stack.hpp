#pragma once
// A stack size small enough that a walk recursing as deep as its input overflows it and crashes the test
// program: run a deep input's walk under `run_with_stack(small_stack_bytes, ...)` to show it never recurses
// on the machine stack.

#include <cstddef>

#include "core/stack_thread.hpp"

namespace norvex::testing {

inline constexpr std::size_t small_stack_bytes = 512 * 1024;

using ::norvex::run_with_stack;

}  // namespace norvex::testing

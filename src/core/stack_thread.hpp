#pragma once
// Runs a call on a new thread with a stack of a chosen size and waits for it; an exception of the call is
// thrown again in the caller. For walks whose recursion follows the nesting of their input, so that the
// depth they need does not depend on the stack of whichever thread calls them.

#include <cstddef>
#include <functional>

namespace norvex {

// `std::system_error` when the thread cannot be made (for instance a stack size the system refuses).
void run_with_stack(std::size_t bytes, std::function<void()> call);

}  // namespace norvex

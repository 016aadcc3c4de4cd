#pragma once
// Waiting for another thread in a test: polls a condition until it holds or a time limit passes, so a
// broken component fails its test instead of hanging it.

#include <chrono>
#include <thread>

namespace norvex::testing {

// Whether `done` came to hold within `limit`; checks every millisecond.
template <class P>
bool eventually(P done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace norvex::testing

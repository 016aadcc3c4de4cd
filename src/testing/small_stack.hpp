#pragma once
// Runs a call on a new thread with a stack of a chosen size and waits for it, so that a test shows that
// a walk over deeply nested input never recurses on the machine stack: a recursion as deep as the input
// overflows a small stack and crashes the test program. An exception of the call is thrown again here.

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <system_error>
#include <utility>

namespace norvex::testing {

inline constexpr std::size_t small_stack_bytes = 512 * 1024;

inline void run_with_stack(std::size_t bytes, std::function<void()> call) {
  struct Run {
    std::function<void()> call;
    std::exception_ptr error;
  };
  Run run{std::move(call), nullptr};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int rc = pthread_attr_setstacksize(&attributes, bytes);
  pthread_t thread{};
  if (rc == 0) {
    rc = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
          auto& run = *static_cast<Run*>(argument);
          try {
            run.call();
          } catch (...) {
            run.error = std::current_exception();
          }
          return nullptr;
        },
        &run);
  }
  pthread_attr_destroy(&attributes);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "a thread with a small stack");
  pthread_join(thread, nullptr);
  if (run.error) std::rethrow_exception(run.error);
}

}  // namespace norvex::testing

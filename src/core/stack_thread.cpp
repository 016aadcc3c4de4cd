#include "core/stack_thread.hpp"

#include <pthread.h>

#include <exception>
#include <system_error>
#include <utility>

namespace norvex {

void run_with_stack(std::size_t bytes, std::function<void()> call) {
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
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "a thread with its own stack");
  pthread_join(thread, nullptr);
  if (run.error) std::rethrow_exception(run.error);
}

}  // namespace norvex

#include "core/result.hpp"

#include "core/executor.hpp"

namespace norvex::detail {

void ResultStateBase::complete() noexcept {
  const auto previous = phase_.exchange(completed_phase, std::memory_order_acq_rel);
  if (previous == awaited_phase) {
    const auto continuation = continuation_;
    continuation.run(continuation.context);
  } else {
    phase_.notify_all();
  }
  release();
}

std::exception_ptr broken_task_exception() noexcept {
  return std::make_exception_ptr(errors::broken_task(broken_task_message));
}

void throw_broken_task() { throw errors::broken_task(broken_task_message); }

void throw_null_coroutine_executor() {
  throw std::invalid_argument("concurrencpp::parallel-coroutine - given executor is null.");
}

void schedule_resumption(std::shared_ptr<coro::AsyncExecutor> executor, std::coroutine_handle<> coroutine,
                         bool* interrupted) {
  // The coroutine may run, and finish, on another thread before enqueue returns: the executor is
  // kept alive here, not by the coroutine's frame.
  executor->enqueue(coro::Task::resumption(coroutine, interrupted));
}

}  // namespace norvex::detail

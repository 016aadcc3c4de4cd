#include "basic_parser/executor.hpp"

#include <climits>
#include <thread>

#include "core/contract.hpp"

namespace norvex {

namespace detail {

void run_with_runtime(ExecutorData& executor, fs::FunctionRef<void(Runtime&)> body) {
  Runtime runtime(executor);
  std::exception_ptr error;
  try {
    body(runtime);
  } catch (...) {
    error = std::current_exception();
  }
  try {
    runtime.corun_all();
  } catch (...) {
    if (!error) {
      error = std::current_exception();
    }
  }
  if (error) {
    std::rethrow_exception(error);
  }
}

}  // namespace detail

namespace {

std::size_t hardware_workers() noexcept { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

Executor::Executor() : Executor(hardware_workers()) {}

Executor::Executor(std::size_t num_workers) {
  num_workers = std::max<std::size_t>(num_workers, 1);
  NORVEX_PRECONDITION(num_workers < INT_MAX, "{} workers", num_workers);
  data_ = std::shared_ptr<detail::ExecutorData>(new detail::ExecutorData(num_workers),
                                                &detail::release_executor_data);
}

}  // namespace norvex

#pragma once
// The executors of the coroutine layer that own threads: `ThreadPoolExecutor` (a pool of named threads
// over asio's thread pool) and `WorkerThreadExecutor` (a pool of one thread: its tasks run one at a
// time in post order). Each thread sets up its alternate signal stack and its name before it runs a
// task. Shutting one down (its destructor does) waits for the running tasks, joins the threads and
// drops the queued tasks; an executor is never shut down or destroyed on one of its own threads.

#include <cstddef>
#include <memory>
#include <string>

#include "core/executor.hpp"

namespace norvex::coro {

class ThreadPoolExecutor : public AsyncExecutor {
 public:
  // `threads` must be at least 1; the threads are named `name` (cut to the system's limit).
  explicit ThreadPoolExecutor(std::size_t threads, std::string name = "norvex-pool");
  ~ThreadPoolExecutor() override;

  void enqueue(Task task) override;
  void shutdown() override;
  bool shutdown_requested() const noexcept override;

  std::size_t thread_count() const noexcept;
  // Whether the calling thread is one of this executor's threads.
  bool runs_this_thread() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class WorkerThreadExecutor final : public ThreadPoolExecutor {
 public:
  explicit WorkerThreadExecutor(std::string name = "norvex-thread");
};

}  // namespace norvex::coro

#include "core/thread_pool_executor.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <latch>
#include <shared_mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/contract.hpp"
#include "core/crash_hook.hpp"
#include "core/process.hpp"

namespace norvex::coro {

namespace {

// The pool a thread belongs to, so that a pool can tell its own threads.
thread_local const void* current_pool = nullptr;

}  // namespace

struct ThreadPoolExecutor::Impl {
  std::size_t thread_count = 0;
  // Shared by `enqueue` while it posts, exclusive while `shutdown` closes the pool to new tasks.
  mutable std::shared_mutex mutex;
  std::atomic<bool> shutdown{false};
  std::unique_ptr<asio::thread_pool> pool;
};

namespace {

// The handler asio runs for one task; destroyed unrun (when the pool is destroyed with it queued), it
// drops the task.
class TaskHandler {
 public:
  TaskHandler(Task task, const ThreadPoolExecutor* executor, void (*run)(const ThreadPoolExecutor*, Task&))
      : task_(std::move(task)), executor_(executor), run_(run) {}
  TaskHandler(TaskHandler&&) noexcept = default;

  void operator()() { run_(executor_, task_); }

 private:
  Task task_;
  const ThreadPoolExecutor* executor_;
  void (*run_)(const ThreadPoolExecutor*, Task&);
};

}  // namespace

ThreadPoolExecutor::ThreadPoolExecutor(std::size_t threads, std::string name)
    : AsyncExecutor(std::move(name)), impl_(std::make_unique<Impl>()) {
  if (threads == 0) throw std::invalid_argument("ThreadPoolExecutor - a pool needs at least one thread.");
  impl_->thread_count = threads;
  impl_->pool = std::make_unique<asio::thread_pool>(threads);
  // Every thread takes exactly one set-up step, since each step waits until all threads have taken
  // theirs; no task of a user runs before the constructor returns, so none runs before its thread's
  // set-up.
  // Shared: a thread may still be inside the wait when the last one to arrive has gone on.
  auto set_up = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(threads) + 1);
  for (std::size_t i = 0; i < threads; ++i) {
    asio::post(*impl_->pool, [this, set_up] {
      norvex::detail::ensure_alternate_signal_stack();
      set_thread_name(this->name());
      current_pool = impl_.get();
      set_up->arrive_and_wait();
    });
  }
  set_up->arrive_and_wait();
}

ThreadPoolExecutor::~ThreadPoolExecutor() { shutdown(); }

void ThreadPoolExecutor::enqueue(Task task) {
  {
    std::shared_lock lock(impl_->mutex);
    if (!impl_->shutdown.load(std::memory_order_relaxed)) {
      asio::post(*impl_->pool,
                 TaskHandler(std::move(task), this,
                             [](const ThreadPoolExecutor* executor, Task& t) { executor->run_task(t); }));
      return;
    }
  }
  task.drop();
}

void ThreadPoolExecutor::shutdown() {
  NORVEX_PRECONDITION(!runs_this_thread(), "An executor is never shut down on one of its own threads");
  {
    std::unique_lock lock(impl_->mutex);
    if (impl_->shutdown.load(std::memory_order_relaxed)) return;
    // Stopped first: once shutdown_requested() is seen, no queued task starts any more.
    impl_->pool->stop();
    impl_->shutdown.store(true);
  }
  impl_->pool->join();
  // Destroying the pool destroys the handlers still queued, which drops their tasks; a dropped
  // coroutine that posts here again finds the executor shut down and is dropped at once.
  impl_->pool.reset();
}

bool ThreadPoolExecutor::shutdown_requested() const noexcept { return impl_->shutdown.load(); }

std::size_t ThreadPoolExecutor::thread_count() const noexcept { return impl_->thread_count; }

bool ThreadPoolExecutor::runs_this_thread() const noexcept { return current_pool == impl_.get(); }

WorkerThreadExecutor::WorkerThreadExecutor(std::string name) : ThreadPoolExecutor(1, std::move(name)) {}

}  // namespace norvex::coro

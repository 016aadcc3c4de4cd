#pragma once
// AsyncLock: a mutual-exclusion lock for coroutines. A coroutine that finds it held suspends instead
// of blocking its thread; waiters get the lock in the order they asked for it (FIFO), each resumed as
// a task of the executor it gave to `lock`. `unlock` hands the lock straight to the oldest waiter, so
// no newcomer can take it in between. Waiters are resumed only after the lock's own mutex is released.

#include <coroutine>
#include <memory>
#include <mutex>

#include "core/executor.hpp"

namespace norvex::coro {

class AsyncLock;

// Holds an AsyncLock from `lock` until destroyed, moved from or unlocked.
class [[nodiscard]] ScopedAsyncLock {
 public:
  ScopedAsyncLock() noexcept = default;
  ScopedAsyncLock(ScopedAsyncLock&& other) noexcept;
  ScopedAsyncLock& operator=(ScopedAsyncLock&& other) noexcept;
  ~ScopedAsyncLock();

  bool owns_lock() const noexcept { return lock_ != nullptr; }
  explicit operator bool() const noexcept { return owns_lock(); }
  void unlock();

 private:
  friend class AsyncLock;
  explicit ScopedAsyncLock(AsyncLock* lock) noexcept : lock_(lock) {}

  AsyncLock* lock_ = nullptr;
};

class AsyncLock {
 public:
  AsyncLock() = default;
  AsyncLock(const AsyncLock&) = delete;
  AsyncLock& operator=(const AsyncLock&) = delete;
  // Waiters still queued fail their await with errors::broken_task (resumed on their executors).
  ~AsyncLock();

  class [[nodiscard]] Awaiter {
   public:
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;

    bool await_ready();
    bool await_suspend(std::coroutine_handle<> coroutine);
    ScopedAsyncLock await_resume();

   private:
    friend class AsyncLock;
    Awaiter(AsyncLock& lock, std::shared_ptr<AsyncExecutor> executor) noexcept
        : lock_(&lock), executor_(std::move(executor)) {}

    AsyncLock* lock_;
    std::shared_ptr<AsyncExecutor> executor_;
    Awaiter* next_ = nullptr;
    std::coroutine_handle<> coroutine_;
    bool granted_ = false;
    bool interrupted_ = false;
  };

  // Takes the lock: at once when it is free (the coroutine goes on without suspending), otherwise
  // after the waiters before it, resumed on `resume_executor`. A null executor throws
  // std::invalid_argument.
  Awaiter lock(std::shared_ptr<AsyncExecutor> resume_executor);
  bool try_lock();
  // Hands the lock to the oldest waiter, or frees it. Throws std::logic_error when it is not held.
  void unlock();

 private:
  std::mutex mutex_;
  bool locked_ = false;
  Awaiter* head_ = nullptr;
  Awaiter* tail_ = nullptr;
};

}  // namespace norvex::coro

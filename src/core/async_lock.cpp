#include "core/async_lock.hpp"

#include <stdexcept>
#include <utility>

namespace norvex::coro {

ScopedAsyncLock::ScopedAsyncLock(ScopedAsyncLock&& other) noexcept
    : lock_(std::exchange(other.lock_, nullptr)) {}

ScopedAsyncLock& ScopedAsyncLock::operator=(ScopedAsyncLock&& other) noexcept {
  if (this != &other) {
    if (lock_) lock_->unlock();
    lock_ = std::exchange(other.lock_, nullptr);
  }
  return *this;
}

ScopedAsyncLock::~ScopedAsyncLock() {
  if (lock_) lock_->unlock();
}

void ScopedAsyncLock::unlock() {
  if (!lock_) throw std::logic_error("ScopedAsyncLock::unlock - the lock is not held.");
  std::exchange(lock_, nullptr)->unlock();
}

AsyncLock::~AsyncLock() {
  Awaiter* waiters = nullptr;
  {
    std::lock_guard guard(mutex_);
    waiters = std::exchange(head_, nullptr);
    tail_ = nullptr;
  }
  while (waiters) {
    auto* waiter = std::exchange(waiters, waiters->next_);
    auto executor = std::move(waiter->executor_);
    // Not granted: the await fails without touching the lock.
    executor->enqueue(Task::resumption(waiter->coroutine_, &waiter->interrupted_));
  }
}

AsyncLock::Awaiter AsyncLock::lock(std::shared_ptr<AsyncExecutor> resume_executor) {
  if (!resume_executor) throw std::invalid_argument("AsyncLock::lock - given resume executor is null.");
  return Awaiter(*this, std::move(resume_executor));
}

bool AsyncLock::try_lock() {
  std::lock_guard guard(mutex_);
  if (locked_) return false;
  locked_ = true;
  return true;
}

void AsyncLock::unlock() {
  Awaiter* next = nullptr;
  {
    std::lock_guard guard(mutex_);
    if (!locked_) throw std::logic_error("AsyncLock::unlock - the lock is not held.");
    next = head_;
    if (next) {
      head_ = next->next_;
      if (!head_) tail_ = nullptr;
      next->granted_ = true;  // stays locked: handed over
    } else {
      locked_ = false;
    }
  }
  if (!next) return;
  // The waiter may run and finish on another thread before enqueue returns; and its frame does not
  // keep the executor alive while it is queued there.
  auto executor = std::move(next->executor_);
  executor->enqueue(Task::resumption(next->coroutine_, &next->interrupted_));
}

bool AsyncLock::Awaiter::await_ready() {
  granted_ = lock_->try_lock();
  return granted_;
}

bool AsyncLock::Awaiter::await_suspend(std::coroutine_handle<> coroutine) {
  coroutine_ = coroutine;
  std::lock_guard guard(lock_->mutex_);
  if (!lock_->locked_) {
    lock_->locked_ = true;
    granted_ = true;
    return false;
  }
  if (lock_->tail_) {
    lock_->tail_->next_ = this;
  } else {
    lock_->head_ = this;
  }
  lock_->tail_ = this;
  return true;
}

ScopedAsyncLock AsyncLock::Awaiter::await_resume() {
  // Not granted: the lock was destroyed while this waited, and is not touched.
  if (!granted_) throw errors::broken_task(norvex::detail::broken_task_message);
  if (interrupted_) {
    // The executor dropped the resumption of a waiter that had been handed the lock.
    lock_->unlock();
    throw errors::broken_task(norvex::detail::broken_task_message);
  }
  return ScopedAsyncLock(lock_);
}

}  // namespace norvex::coro

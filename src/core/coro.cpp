#include "core/coro.hpp"

#include <fmt/format.h>

namespace norvex::coro::detail {

void require_resume_executor(const std::shared_ptr<AsyncExecutor>& executor, const char* combinator) {
  if (!executor) throw std::invalid_argument(fmt::format("{} - given resume executor is null.", combinator));
}

void require_results(std::span<norvex::detail::ResultStateBase* const> states, const char* combinator) {
  for (const auto* state : states) {
    if (!state) throw errors::empty_result(fmt::format("{} - a given result is empty.", combinator));
  }
}

// Shared by the awaiter and the continuations it registered, each holding one reference, so that a
// continuation that fires late (its state completed while the awaiter withdrew it) finds it alive.
struct AnyAwaiter::Context {
  struct Slot {
    Context* context;
    std::size_t index;
  };

  explicit Context(std::size_t count) : slots(count) {}

  void release() noexcept {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  // The first completion records its position. The waiter goes on once both that has happened and
  // the awaiter has finished registering: whichever of the two comes second resumes it (or, for the
  // awaiter, does not suspend).
  void on_complete(std::size_t position) noexcept {
    if (fired.exchange(true, std::memory_order_acq_rel)) return;
    index = position;
    if (arrivals.fetch_add(1, std::memory_order_acq_rel) == 1) waiter.resume();
  }

  static void fire(void* slot) noexcept {
    auto* context = static_cast<Slot*>(slot)->context;
    context->on_complete(static_cast<Slot*>(slot)->index);
    context->release();
  }

  std::atomic<std::uint32_t> refs{1};
  std::atomic<bool> fired{false};
  std::atomic<std::uint32_t> arrivals{0};
  std::size_t index = 0;
  std::coroutine_handle<> waiter;
  std::vector<Slot> slots;
};

AnyAwaiter::~AnyAwaiter() {
  if (!context_) return;
  withdraw();
  context_->release();
}

bool AnyAwaiter::await_ready() noexcept {
  for (std::size_t i = 0; i < states_.size(); ++i) {
    if (states_[i]->completed()) {
      index_ = i;
      return true;
    }
  }
  return false;
}

bool AnyAwaiter::await_suspend(std::coroutine_handle<> coroutine) {
  context_ = new Context(states_.size());
  context_->waiter = coroutine;
  for (std::size_t i = 0; i < states_.size() && !context_->fired.load(std::memory_order_acquire); ++i) {
    context_->slots[i] = {context_, i};
    context_->refs.fetch_add(1, std::memory_order_relaxed);
    if (!states_[i]->try_await({&Context::fire, &context_->slots[i]})) {
      // Completed before it could be registered: no continuation holds this reference.
      context_->refs.fetch_sub(1, std::memory_order_relaxed);
      context_->on_complete(i);
      break;
    }
    registered_ = i + 1;
  }
  return context_->arrivals.fetch_add(1, std::memory_order_acq_rel) != 1;
}

std::size_t AnyAwaiter::await_resume() noexcept {
  if (!context_) return index_;
  withdraw();
  const auto index = context_->index;
  std::exchange(context_, nullptr)->release();
  return index;
}

void AnyAwaiter::withdraw() noexcept {
  for (std::size_t i = 0; i < registered_; ++i) {
    if (states_[i]->try_detach()) context_->release();
  }
  registered_ = 0;
}

}  // namespace norvex::coro::detail

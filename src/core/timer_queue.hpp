#pragma once
// TimerQueue: one-shot timers whose callbacks are posted to an executor when they are due. On the
// steady clock one thread, "norvex-timers", waits for the next due time with an asio steady timer; it
// ends once no timer has been armed for the queue's maximum idle time and starts again for the next
// timer. On a `ManualClock` there is no thread: advancing the clock fires what has become due, on the
// advancing thread, so tests run timers without sleeping.
//
// Due timers are posted in due order (timers due at the same time in the order they were made). A
// `Timer` is the handle of one armed timer: cancelling, replacing or destroying it cancels the timer,
// and a cancelled timer never runs its callback, not even one already posted. What a callback throws
// is caught and logged by its executor.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/executor.hpp"

namespace norvex::coro {

namespace detail {
class TimerQueueState;
struct TimerEntry;
}  // namespace detail

// A steady-clock time that moves only when told to.
class ManualClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  time_point now() const;
  // Moves the time forward and fires, in due order, the timers of its queues that are due by then.
  void advance(std::chrono::milliseconds by);

 private:
  friend class detail::TimerQueueState;
  void attach(std::weak_ptr<detail::TimerQueueState> queue);

  mutable std::mutex mutex_;
  time_point now_{};
  std::vector<std::weak_ptr<detail::TimerQueueState>> queues_;
};

class Timer {
 public:
  Timer() noexcept = default;
  Timer(Timer&& other) noexcept = default;
  Timer& operator=(Timer&& other) noexcept;
  ~Timer() { cancel(); }

  // The callback will not run (unless it is running already); the handle is empty afterwards.
  void cancel() noexcept;
  explicit operator bool() const noexcept { return entry_ != nullptr; }

 private:
  friend class detail::TimerQueueState;
  Timer(std::shared_ptr<detail::TimerEntry> entry, std::weak_ptr<detail::TimerQueueState> queue) noexcept
      : entry_(std::move(entry)), queue_(std::move(queue)) {}

  std::shared_ptr<detail::TimerEntry> entry_;
  std::weak_ptr<detail::TimerQueueState> queue_;
};

class TimerQueue {
 public:
  // Runs first on every new timer thread (after it is named), with the thread's name.
  using ThreadStarted = std::function<void(std::string_view thread_name)>;
  static constexpr std::string_view thread_name = "norvex-timers";

  static constexpr std::chrono::milliseconds default_max_idle{2000};

  // Timers on the steady clock; the thread ends after `max_idle` without an armed timer.
  explicit TimerQueue(std::chrono::milliseconds max_idle = default_max_idle,
                      ThreadStarted thread_started = {});
  // Timers on a manual clock; they fire when the clock is advanced.
  explicit TimerQueue(std::shared_ptr<ManualClock> clock);
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;
  ~TimerQueue();

  // Arms a timer that posts `callback` to `executor` after `due_time`. A null executor throws
  // std::invalid_argument; a queue that was shut down throws errors::runtime_shutdown.
  Timer make_one_shot_timer(std::chrono::milliseconds due_time, std::shared_ptr<AsyncExecutor> executor,
                            std::move_only_function<void()> callback);

  // Cancels every armed timer and ends the thread; later timers are refused.
  void shutdown();
  bool shutdown_requested() const;
  // The number of armed timers (made, neither cancelled nor fired).
  std::size_t size() const;
  bool thread_running() const;
  // The time on the queue's clock: the manual clock's, or the steady clock's.
  std::chrono::steady_clock::time_point now() const;

 private:
  std::shared_ptr<detail::TimerQueueState> state_;
};

}  // namespace norvex::coro

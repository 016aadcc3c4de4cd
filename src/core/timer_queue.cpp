#include "core/timer_queue.hpp"

#include <spdlog/spdlog.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/crash_hook.hpp"
#include "core/process.hpp"

namespace norvex::coro {

namespace detail {

using Clock = std::chrono::steady_clock;
// Due time, then the order of making, so that timers due together fire in the order they were made.
using TimerKey = std::pair<Clock::time_point, std::uint64_t>;

struct TimerEntry {
  TimerEntry(std::shared_ptr<AsyncExecutor> executor, std::move_only_function<void()> callback)
      : executor(std::move(executor)), callback(std::move(callback)) {}

  std::shared_ptr<AsyncExecutor> executor;
  std::move_only_function<void()> callback;
  std::atomic<bool> cancelled{false};
  TimerKey key;
};

class TimerQueueState : public std::enable_shared_from_this<TimerQueueState> {
 public:
  TimerQueueState(std::chrono::milliseconds max_idle, TimerQueue::ThreadStarted thread_started)
      : max_idle_(max_idle), thread_started_(std::move(thread_started)) {}
  explicit TimerQueueState(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)) {}

  void attach_to_clock() {
    if (clock_) clock_->attach(weak_from_this());
  }

  Timer make(std::chrono::milliseconds due_time, std::shared_ptr<AsyncExecutor> executor,
             std::move_only_function<void()> callback) {
    if (!executor) {
      throw std::invalid_argument("concurrencpp::timer_queue::make_one_shot_timer() - executor is null.");
    }
    auto entry = std::make_shared<TimerEntry>(std::move(executor), std::move(callback));
    std::uint64_t start_generation = 0;
    {
      std::lock_guard lock(mutex_);
      if (shutdown_)
        throw errors::runtime_shutdown("timer_queue::make_one_shot_timer() - the queue has been shut down.");
      entry->key = {now() + due_time, next_sequence_++};
      armed_.emplace(entry->key, entry);
      if (!clock_) {
        if (!running_) {
          running_ = true;
          start_generation = ++generation_;
        } else {
          wake_locked();
        }
      }
    }
    if (start_generation != 0) start_thread(start_generation);
    return Timer(std::move(entry), weak_from_this());
  }

  void cancel(const std::shared_ptr<TimerEntry>& entry) {
    std::shared_ptr<TimerEntry> removed;
    {
      std::lock_guard lock(mutex_);
      auto found = armed_.find(entry->key);
      if (found == armed_.end() || found->second != entry) return;
      removed = std::move(found->second);
      armed_.erase(found);
      if (armed_.empty()) idle_since_ = now();
      wake_locked();
    }
  }

  // Posts, in due order, the timers that are due by `time`.
  void fire_due(Clock::time_point time) {
    std::vector<std::shared_ptr<TimerEntry>> due;
    {
      std::lock_guard lock(mutex_);
      if (shutdown_) return;
      take_due_locked(time, due);
    }
    post(due);
  }

  void shutdown() {
    std::map<TimerKey, std::shared_ptr<TimerEntry>> dropped;
    {
      std::lock_guard lock(mutex_);
      if (shutdown_) return;
      shutdown_ = true;
      dropped.swap(armed_);
      if (io_) io_->stop();
    }
    for (auto& [key, entry] : dropped) entry->cancelled.store(true, std::memory_order_release);
    std::lock_guard lock(thread_mutex_);
    if (!thread_.joinable()) return;
    // A callback run inline on the timer thread may end the queue: that thread cannot join itself.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }

  bool shutdown_requested() const {
    std::lock_guard lock(mutex_);
    return shutdown_;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return armed_.size();
  }
  bool thread_running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }

  Clock::time_point now() const { return clock_ ? clock_->now() : Clock::now(); }

 private:
  void take_due_locked(Clock::time_point time, std::vector<std::shared_ptr<TimerEntry>>& due) {
    auto end = armed_.upper_bound({time, UINT64_MAX});
    for (auto it = armed_.begin(); it != end; ++it) due.push_back(std::move(it->second));
    if (due.empty()) return;
    armed_.erase(armed_.begin(), end);
    if (armed_.empty()) idle_since_ = time;
  }

  // Outside the lock: an executor may run the callback at once.
  static void post(std::vector<std::shared_ptr<TimerEntry>>& due) noexcept {
    for (auto& entry : due) {
      try {
        auto executor = entry->executor;
        executor->post([entry = std::move(entry)] {
          // Taken out to run: what the callback holds goes with it, not with the Timer handle.
          if (entry->cancelled.load(std::memory_order_acquire)) return;
          auto callback = std::move(entry->callback);
          callback();
        });
      } catch (const std::exception& error) {
        spdlog::error("Timer could not be posted: {}", error.what());
      }
    }
  }

  // --- the timer thread ---

  void start_thread(std::uint64_t generation) {
    std::lock_guard lock(thread_mutex_);
    {
      // A shutdown since the timer was made has found no thread to join: start none.
      std::lock_guard state_lock(mutex_);
      if (shutdown_) {
        running_ = false;
        return;
      }
    }
    // The previous thread has decided to end (it cleared `running_`): joining it takes no time.
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([self = shared_from_this(), generation] { self->thread_main(generation); });
  }

  void thread_main(std::uint64_t generation) {
    norvex::detail::ensure_alternate_signal_stack();
    set_thread_name(TimerQueue::thread_name);
    if (thread_started_) {
      try {
        thread_started_(TimerQueue::thread_name);
      } catch (const std::exception& error) {
        spdlog::error("Timer thread start callback failed with: {}", error.what());
      } catch (...) {
        spdlog::error("Timer thread start callback failed with an unknown exception");
      }
    }
    asio::io_context io(1);
    asio::steady_timer alarm(io);
    {
      std::lock_guard lock(mutex_);
      if (shutdown_) {
        running_ = false;
        return;
      }
      io_ = &io;
      alarm_ = &alarm;
      idle_since_ = Clock::now();
      arm_locked(generation);
    }
    io.run();
    std::lock_guard lock(mutex_);
    if (io_ == &io) {
      io_ = nullptr;
      alarm_ = nullptr;
      running_ = false;
    }
  }

  // Makes the thread look at the queue again (a timer was added or removed).
  void wake_locked() {
    if (!io_) return;
    asio::post(*io_, [self = shared_from_this(), generation = generation_] {
      std::lock_guard lock(self->mutex_);
      if (self->generation_ == generation && self->io_ && !self->shutdown_) self->arm_locked(generation);
    });
  }

  // On the timer thread: wait for the first due time, or for the end of the idle time.
  void arm_locked(std::uint64_t generation) {
    const auto deadline = armed_.empty() ? idle_since_ + max_idle_ : armed_.begin()->first.first;
    alarm_->expires_at(deadline);  // cancels the wait set before
    alarm_->async_wait([self = shared_from_this(), generation](const asio::error_code& error) {
      if (error != asio::error::operation_aborted) self->on_alarm(generation);
    });
  }

  void on_alarm(std::uint64_t generation) {
    std::vector<std::shared_ptr<TimerEntry>> due;
    {
      std::lock_guard lock(mutex_);
      if (generation_ != generation || !io_ || shutdown_) return;
      const auto time = Clock::now();
      take_due_locked(time, due);
      if (due.empty() && armed_.empty() && time >= idle_since_ + max_idle_) {
        // Nothing left to wait for: with no wait pending, the io context runs out and the thread ends.
        io_ = nullptr;
        alarm_ = nullptr;
        running_ = false;
        return;
      }
      arm_locked(generation);
    }
    post(due);
  }

  const std::shared_ptr<ManualClock> clock_;
  const std::chrono::milliseconds max_idle_{0};
  const TimerQueue::ThreadStarted thread_started_;

  mutable std::mutex mutex_;
  std::map<TimerKey, std::shared_ptr<TimerEntry>> armed_;
  std::uint64_t next_sequence_ = 0;
  bool shutdown_ = false;
  // The timer thread, when it runs: its io context and alarm live on its stack.
  bool running_ = false;
  std::uint64_t generation_ = 0;
  asio::io_context* io_ = nullptr;
  asio::steady_timer* alarm_ = nullptr;
  Clock::time_point idle_since_{};

  std::mutex thread_mutex_;
  std::thread thread_;
};

}  // namespace detail

// --- ManualClock ------------------------------------------------------------------------------------

ManualClock::time_point ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::advance(std::chrono::milliseconds by) {
  std::vector<std::shared_ptr<detail::TimerQueueState>> queues;
  time_point time;
  {
    std::lock_guard lock(mutex_);
    now_ += by;
    time = now_;
    std::erase_if(queues_, [](const auto& queue) { return queue.expired(); });
    for (const auto& queue : queues_) {
      if (auto live = queue.lock()) queues.push_back(std::move(live));
    }
  }
  for (const auto& queue : queues) queue->fire_due(time);
}

void ManualClock::attach(std::weak_ptr<detail::TimerQueueState> queue) {
  std::lock_guard lock(mutex_);
  queues_.push_back(std::move(queue));
}

// --- Timer ------------------------------------------------------------------------------------------

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    cancel();
    entry_ = std::move(other.entry_);
    queue_ = std::move(other.queue_);
  }
  return *this;
}

void Timer::cancel() noexcept {
  if (!entry_) return;
  entry_->cancelled.store(true, std::memory_order_release);
  if (auto queue = queue_.lock()) queue->cancel(entry_);
  entry_.reset();
  queue_.reset();
}

// --- TimerQueue -------------------------------------------------------------------------------------

TimerQueue::TimerQueue(std::chrono::milliseconds max_idle, ThreadStarted thread_started)
    : state_(std::make_shared<detail::TimerQueueState>(max_idle, std::move(thread_started))) {}

std::chrono::steady_clock::time_point TimerQueue::now() const { return state_->now(); }

TimerQueue::TimerQueue(std::shared_ptr<ManualClock> clock) {
  if (!clock) throw std::invalid_argument("TimerQueue - given clock is null.");
  state_ = std::make_shared<detail::TimerQueueState>(std::move(clock));
  state_->attach_to_clock();
}

TimerQueue::~TimerQueue() { state_->shutdown(); }

Timer TimerQueue::make_one_shot_timer(std::chrono::milliseconds due_time,
                                      std::shared_ptr<AsyncExecutor> executor,
                                      std::move_only_function<void()> callback) {
  return state_->make(due_time, std::move(executor), std::move(callback));
}

void TimerQueue::shutdown() { state_->shutdown(); }

bool TimerQueue::shutdown_requested() const { return state_->shutdown_requested(); }

std::size_t TimerQueue::size() const { return state_->size(); }

bool TimerQueue::thread_running() const { return state_->thread_running(); }

}  // namespace norvex::coro

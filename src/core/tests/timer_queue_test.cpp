#include "core/timer_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "coro_testing.hpp"

namespace norvex::coro {
namespace {

using namespace std::chrono_literals;
using testing::current_thread_name;
using testing::expect_throw_with;
using testing::LogCapture;

struct ManualTimers : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
  TimerQueue queue{clock};
  std::vector<std::string> fired;

  Timer make(std::chrono::milliseconds due, std::string name) {
    return queue.make_one_shot_timer(due, executor, [this, name] { fired.push_back(name); });
  }
};

TEST_F(ManualTimers, FireInDueOrderWhenTheClockReachesThem) {
  auto c = make(30ms, "c");
  auto a = make(10ms, "a");
  auto b1 = make(20ms, "b1");
  auto b2 = make(20ms, "b2");  // due with b1: made after it
  clock->advance(9ms);
  EXPECT_TRUE(executor->empty());
  clock->advance(11ms);  // at 20 ms
  EXPECT_EQ(executor->size(), 3u);
  executor->run_all();
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b1", "b2"}));
  EXPECT_EQ(queue.size(), 1u);
  clock->advance(100ms);
  executor->run_all();
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b1", "b2", "c"}));
  EXPECT_EQ(queue.size(), 0u);

  // A fired callback lets go of what it holds, though its handle lives on.
  auto held = std::make_shared<int>(0);
  auto holder = queue.make_one_shot_timer(1ms, executor, [held] { ++*held; });
  clock->advance(1ms);
  executor->run_all();
  EXPECT_EQ(*held, 1);
  EXPECT_EQ(held.use_count(), 1);
}

TEST_F(ManualTimers, CancelledTimerNeverFires) {
  auto cancelled = make(10ms, "cancelled");
  auto replaced = make(10ms, "replaced");
  auto destroyed = std::make_unique<Timer>(make(10ms, "destroyed"));
  auto posted = make(5ms, "posted");
  auto kept = make(10ms, "kept");
  cancelled.cancel();
  EXPECT_FALSE(cancelled);
  replaced = make(10ms, "replacement");
  destroyed.reset();
  clock->advance(5ms);
  EXPECT_EQ(executor->size(), 1u);
  posted.cancel();  // already handed to the executor, not yet run
  clock->advance(5ms);
  executor->run_all();
  EXPECT_EQ(fired, (std::vector<std::string>{"kept", "replacement"}));  // made in that order
}

TEST_F(ManualTimers, ThrowingCallbackIsLoggedAndTheNextFires) {
  LogCapture log;
  auto failing = queue.make_one_shot_timer(1ms, executor, [] { throw std::runtime_error("timer failed"); });
  auto next = make(2ms, "next");
  clock->advance(2ms);
  executor->run_all();
  EXPECT_EQ(log.count("failed with: timer failed"), 1u);
  EXPECT_EQ(fired, std::vector<std::string>{"next"});
}

TEST_F(ManualTimers, RefusesANullExecutorAndWorkAfterShutdown) {
  expect_throw_with<std::invalid_argument>(
      [&] { static_cast<void>(queue.make_one_shot_timer(1ms, nullptr, [] {})); },
      "concurrencpp::timer_queue::make_one_shot_timer() - executor is null.");
  auto armed = make(5ms, "armed");
  queue.shutdown();
  EXPECT_TRUE(queue.shutdown_requested());
  EXPECT_EQ(queue.size(), 0u);
  clock->advance(10ms);
  executor->run_all();
  EXPECT_TRUE(fired.empty());
  EXPECT_THROW(static_cast<void>(make(1ms, "late")), errors::runtime_shutdown);
}

// The real clock, bounded: the thread is named, ends after the idle time and comes back.
TEST(SteadyTimers, ThreadEndsWhenIdleAndStartsAgain) {
  std::mutex mutex;
  std::vector<std::string> started;
  TimerQueue queue(TimerQueue::default_max_idle, [&](std::string_view name) {
    std::lock_guard lock(mutex);
    started.push_back(current_thread_name() + "/" + std::string(name) +
                      (testing::has_alternate_signal_stack() ? "" : " without an alternate stack"));
  });
  auto executor = std::make_shared<ManualExecutor>();
  std::atomic<int> fired{0};
  const auto armed_at = std::chrono::steady_clock::now();
  auto first = queue.make_one_shot_timer(10ms, executor, [&] { ++fired; });
  ASSERT_TRUE(executor->wait_for_tasks(1, 10s));
  executor->run_all();
  EXPECT_EQ(fired.load(), 1);

  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (queue.thread_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(queue.thread_running());
  EXPECT_GE(std::chrono::steady_clock::now() - armed_at, 2000ms);  // not before the idle time

  auto second = queue.make_one_shot_timer(1ms, executor, [&] { ++fired; });
  ASSERT_TRUE(executor->wait_for_tasks(1, 10s));
  executor->run_all();
  EXPECT_EQ(fired.load(), 2);
  std::lock_guard lock(mutex);
  EXPECT_EQ(started,
            (std::vector<std::string>{"norvex-timers/norvex-timers", "norvex-timers/norvex-timers"}));
}

TEST(SteadyTimers, CancelledTimerLetsTheThreadIdle) {
  TimerQueue queue(50ms);
  auto executor = std::make_shared<ManualExecutor>();
  auto far = queue.make_one_shot_timer(1h, executor, [] {});
  EXPECT_TRUE(queue.thread_running());
  far.cancel();
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (queue.thread_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(queue.thread_running());
  EXPECT_TRUE(executor->empty());
}

}  // namespace
}  // namespace norvex::coro

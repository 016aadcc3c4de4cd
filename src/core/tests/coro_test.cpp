#include "core/coro.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/async_lock.hpp"
#include "core/executor.hpp"
#include "core/lazy_result.hpp"
#include "core/result.hpp"
#include "core/thread_pool_executor.hpp"
#include "coro_testing.hpp"

namespace norvex::coro {
namespace {

using testing::current_thread_name;
using testing::expect_throw_with;
using testing::LogCapture;
using testing::OnExecutors;
using testing::pool_thread_name;

// The name of the thread a task of `executor` runs on, seen from the test's thread.
std::string expected_thread_name(const std::shared_ptr<ManualExecutor>& manual) {
  return manual ? current_thread_name() : pool_thread_name;
}

TEST_P(OnExecutors, SpawnRunsTheCallAsATaskOfTheExecutor) {
  auto plain = spawn(executor, [] { return current_thread_name(); });
  EXPECT_EQ(finish(plain), expected_thread_name(manual));
  if (!manual) {
    auto guarded = spawn(executor, [] { return testing::has_alternate_signal_stack(); });
    EXPECT_TRUE(finish(guarded));
  }

  // A call that returns a result is awaited on the executor; the arguments are copied in.
  auto argument = std::make_shared<int>(41);
  auto awaited = spawn(
      executor, [](std::shared_ptr<int> value) -> result<int> { co_return *value + 1; }, argument);
  EXPECT_EQ(finish(awaited), 42);
  EXPECT_EQ(argument.use_count(), 1);
}

TEST_P(OnExecutors, AwaitGoesOnWhereTheResultCompletes) {
  auto consumer = [](result<int> input, std::thread::id& continued_on) -> result<int> {
    const int value = co_await input;
    continued_on = std::this_thread::get_id();
    co_return value + 1;
  };
  for (bool before : {true, false}) {
    SCOPED_TRACE(before ? "completed before the await" : "completed after the await");
    result_promise<int> promise;
    auto input = promise.get_result();
    std::thread::id continued_on;
    if (before) promise.set_result(1);
    auto outcome = consumer(std::move(input), continued_on);
    if (before) {
      // Never suspended: the consumer went on at once, on this thread.
      EXPECT_EQ(outcome.status(), result_status::value);
      EXPECT_EQ(continued_on, std::this_thread::get_id());
    } else {
      EXPECT_EQ(outcome.status(), result_status::idle);
      auto setter = spawn(executor, [&promise] {
        promise.set_result(1);
        return std::this_thread::get_id();
      });
      const auto setter_thread = finish(setter);
      EXPECT_EQ(outcome.status(), result_status::value);
      EXPECT_EQ(continued_on, setter_thread);
    }
    EXPECT_EQ(outcome.get(), 2);
  }
}

TEST_P(OnExecutors, ExceptionsReachTheAwaiter) {
  auto thrown = spawn(executor, []() -> int { throw std::runtime_error("from the call"); });
  EXPECT_THROW(finish(thrown), std::runtime_error);

  auto after_hop = spawn(executor, [target = executor]() -> result<int> {
    co_await resume_on(target);
    throw std::logic_error("after resuming");
  });
  auto caught = [](result<int> failing) -> result<std::string> {
    try {
      co_await failing;
    } catch (const std::logic_error& error) {
      co_return error.what();
    }
    co_return "nothing thrown";
  }(std::move(after_hop));
  EXPECT_EQ(finish(caught), "after resuming");
}

TEST_P(OnExecutors, TaskDroppedAtShutdownBreaksItsResult) {
  std::atomic<int> ran{0};
  std::latch release(1);
  std::atomic<std::size_t> busy{0};
  std::vector<result<void>> blockers;
  if (!manual) {
    // Keep every thread busy so that the next tasks stay queued.
    for (std::size_t i = 0; i < GetParam(); ++i) {
      blockers.push_back(spawn(executor, [&] {
        ++busy;
        release.wait();
      }));
    }
    while (busy.load() < GetParam()) std::this_thread::yield();
  }
  auto tracker = std::make_shared<int>(0);
  std::vector<result<int>> queued;
  for (int i = 0; i < 3; ++i) {
    queued.push_back(spawn(
        executor, [&ran](std::shared_ptr<int>) { return ++ran; }, tracker));
  }
  EXPECT_EQ(tracker.use_count(), 4);
  if (manual) {
    executor->shutdown();
  } else {
    std::thread stopper([&] { executor->shutdown(); });
    while (!executor->shutdown_requested()) std::this_thread::yield();
    release.count_down();
    stopper.join();
  }
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(tracker.use_count(), 1);  // each frame freed
  expect_throw_with<errors::broken_task>([&] { queued[0].get(); },
                                         "concurrencpp::result - associated task was interrupted abnormally");
  for (std::size_t i = 1; i < queued.size(); ++i) EXPECT_THROW(queued[i].get(), errors::broken_task);
  for (auto& blocker : blockers) EXPECT_NO_THROW(blocker.get());

  auto late = spawn(executor, [] { return 1; });  // dropped before spawn returns
  EXPECT_EQ(late.status(), result_status::exception);
}

using Three = std::tuple<result<int>, result<int>, result<int>>;

TEST_P(OnExecutors, WhenAllWaitsForEveryResultAndKeepsTheFailure) {
  result_promise<int> late;
  auto all =
      when_all(executor, spawn(executor, [] { return 1; }),
               spawn(executor, []() -> int { throw std::runtime_error("second"); }), late.get_result());
  auto consumer = [](lazy_result<Three> all) -> result<std::pair<Three, std::string>> {
    auto results = co_await std::move(all);
    co_return std::pair{std::move(results), current_thread_name()};
  }(std::move(all));
  settle();
  EXPECT_EQ(consumer.status(), result_status::idle);  // the third is not complete
  late.set_result(3);
  auto [results, thread] = finish(consumer);
  EXPECT_EQ(thread, expected_thread_name(manual));  // resumed on the executor
  EXPECT_EQ(std::get<0>(results).get(), 1);
  EXPECT_THROW(std::get<1>(results).get(), std::runtime_error);
  EXPECT_EQ(std::get<2>(results).get(), 3);

  std::vector<result<int>> many;
  for (int i = 0; i < 20; ++i) many.push_back(spawn(executor, [i] { return i; }));
  auto over_range = when_all(executor, many.begin(), many.end()).run();
  auto completed = finish(over_range);
  ASSERT_EQ(completed.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(completed[i].get(), i);
}

TEST_P(OnExecutors, WhenAnyGivesAFinishedResultAndReleasesTheOthers) {
  auto tracker = std::make_shared<int>(10);
  std::optional<result_promise<int>> gate(std::in_place);
  auto never = [](std::shared_ptr<int> held, result<int> input) -> result<int> {
    co_return co_await input + *held;
  }(tracker, gate->get_result());
  auto any = when_any(executor, std::move(never), spawn(executor, [] { return 2; })).run();
  auto done = finish(any);
  EXPECT_EQ(done.index, 1u);
  EXPECT_EQ(std::get<1>(done.results).get(), 2);
  auto& unfinished = std::get<0>(done.results);
  EXPECT_EQ(unfinished.status(), result_status::idle);
  EXPECT_EQ(tracker.use_count(), 2);

  // Released: the waiting coroutine fails its await, finishes and frees its frame.
  gate.reset();
  EXPECT_THROW(unfinished.get(), errors::broken_task);
  EXPECT_EQ(tracker.use_count(), 1);

  // Over a range, with one already complete: its position, without waiting for the rest.
  result_promise<int> pending;
  std::vector<result<int>> candidates;
  candidates.push_back(pending.get_result());
  candidates.push_back(make_ready_result<int>(7));
  auto first = when_any(executor, candidates.begin(), candidates.end()).run();
  auto chosen = finish(first);
  EXPECT_EQ(chosen.index, 1u);
  EXPECT_EQ(chosen.results[1].get(), 7);
  pending.set_result(8);
  EXPECT_EQ(chosen.results[0].get(), 8);
}

TEST_P(OnExecutors, AsyncLockGrantsWaitersInOrderOnTheirExecutor) {
  AsyncLock lock;
  ASSERT_TRUE(lock.try_lock());
  std::vector<int> order;
  std::vector<std::string> threads;
  auto waiter = [](AsyncLock& lock, std::shared_ptr<AsyncExecutor> on, std::vector<int>& order,
                   std::vector<std::string>& threads, int id) -> result<void> {
    auto held = co_await lock.lock(on);
    order.push_back(id);
    threads.push_back(current_thread_name());
  };
  std::vector<result<void>> waiters;
  for (int i = 0; i < 100; ++i) waiters.push_back(waiter(lock, executor, order, threads, i));
  EXPECT_TRUE(order.empty());
  lock.unlock();
  for (auto& one : waiters) finish(one);
  std::vector<int> expected(100);
  for (int i = 0; i < 100; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_EQ(threads, std::vector<std::string>(100, expected_thread_name(manual)));
  EXPECT_TRUE(lock.try_lock());  // free again after the last
  lock.unlock();
}

TEST_P(OnExecutors, AsyncLockExcludesWhileHoldersSuspend) {
  AsyncLock lock;
  int counter = 0;  // not atomic: only holders touch it
  std::vector<result<void>> workers;
  for (int k = 0; k < 8; ++k) {
    workers.push_back(spawn(executor, [&]() -> result<void> {
      for (int i = 0; i < 25; ++i) {
        auto held = co_await lock.lock(executor);
        const int seen = counter;
        co_await resume_on(executor);
        counter = seen + 1;
      }
    }));
  }
  for (auto& worker : workers) finish(worker);
  EXPECT_EQ(counter, 200);
}

INSTANTIATE_TEST_SUITE_P(Executors, OnExecutors, ::testing::Values(0, 1, 2, 8), testing::executor_case_name);

TEST(Combinators, RefuseNullExecutorsAndEmptyInputs) {
  std::shared_ptr<AsyncExecutor> none;
  auto manual = std::make_shared<ManualExecutor>();
  expect_throw_with<std::invalid_argument>([&] { static_cast<void>(spawn(none, [] { return 1; })); },
                                           "concurrencpp::parallel-coroutine - given executor is null.");
  expect_throw_with<std::invalid_argument>([&] { static_cast<void>(resume_on(none)); },
                                           "concurrencpp::resume_on - given executor is null.");
  EXPECT_THROW(static_cast<void>(when_all(none, make_ready_result<int>(1))), std::invalid_argument);
  EXPECT_THROW(static_cast<void>(when_any(none, make_ready_result<int>(1))), std::invalid_argument);
  EXPECT_THROW(static_cast<void>(when_all(manual, result<int>{})), errors::empty_result);
  EXPECT_THROW(static_cast<void>(when_any(manual, make_ready_result<int>(1), result<int>{})),
               errors::empty_result);
  std::vector<result<int>> nothing;
  EXPECT_THROW(static_cast<void>(when_any(manual, nothing.begin(), nothing.end())), std::invalid_argument);
  AsyncLock lock;
  EXPECT_THROW(static_cast<void>(lock.lock(none)), std::invalid_argument);
  EXPECT_THROW(lock.unlock(), std::logic_error);

  // A coroutine's own executor_tag form checks the same way, before the coroutine starts.
  auto tagged = [](executor_tag, std::shared_ptr<AsyncExecutor>) -> result<int> { co_return 1; };
  EXPECT_THROW(static_cast<void>(tagged(executor_tag{}, none)), std::invalid_argument);
  auto on_manual = tagged(executor_tag{}, manual);
  EXPECT_EQ(on_manual.status(), result_status::idle);
  manual->run_all();
  EXPECT_EQ(on_manual.get(), 1);
}

TEST(Combinators, WhenAllOfNothingGoesOnAtOnce) {
  std::vector<result<int>> nothing;
  auto done = when_all(InlineExecutor::instance(), nothing.begin(), nothing.end()).run();
  EXPECT_EQ(done.status(), result_status::value);
  EXPECT_TRUE(done.get().empty());
}

TEST(Executors, CatchAndLogWhatATaskThrows) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<AsyncExecutor>(std::shared_ptr<ManualExecutor>&)> make;
  };
  const Case cases[] = {
      {"manual", [](auto& driver) { return driver = std::make_shared<ManualExecutor>("manual"); }},
      {"inline", [](auto&) { return InlineExecutor::instance(); }},
      {"pool", [](auto&) { return std::make_shared<ThreadPoolExecutor>(2, "pool"); }},
      {"worker", [](auto&) { return std::make_shared<WorkerThreadExecutor>("worker"); }},
      {"serial",
       [](auto& driver) {
         driver = std::make_shared<ManualExecutor>("under");
         return std::make_shared<SerialExecutor>(driver, "serial");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    std::shared_ptr<ManualExecutor> driver;
    auto executor = c.make(driver);
    std::latch thrown(2);
    executor->post([&] {
      thrown.count_down();
      throw std::runtime_error("boom");
    });
    executor->post([&] {
      thrown.count_down();
      throw 7;
    });
    auto next = spawn(executor, [] { return 1; });
    if (driver) driver->run_all();
    thrown.wait();
    EXPECT_EQ(next.get(), 1);  // the executor goes on after a throw
    // Waits for the running tasks, so their log lines are written.
    if (executor != InlineExecutor::instance()) executor->shutdown();
    EXPECT_EQ(log.count(std::string("Task on executor ") + c.name + " failed with: boom"), 1u);
    EXPECT_EQ(log.count(std::string("Task on executor ") + c.name + " failed with an unknown exception"), 1u);
  }
}

TEST(Executors, DestroyedWithQueuedTasksFreeEachFrameOnce) {
  auto tracker = std::make_shared<int>(0);
  std::vector<result<int>> results;
  int plain = 0;
  {
    auto manual = std::make_shared<ManualExecutor>();
    for (int i = 0; i < 3; ++i) {
      results.push_back(spawn(
          manual, [](std::shared_ptr<int> held) { return *held; }, tracker));
    }
    results.push_back([](std::shared_ptr<int> held, std::shared_ptr<ManualExecutor> on) -> result<int> {
      co_await resume_on(std::move(on));
      co_return *held;
    }(tracker, manual));
    manual->post([&plain] { ++plain; });
    EXPECT_EQ(manual->size(), 5u);
    EXPECT_EQ(tracker.use_count(), 5);
  }
  EXPECT_EQ(plain, 0);
  EXPECT_EQ(tracker.use_count(), 1);
  for (auto& one : results) EXPECT_THROW(one.get(), errors::broken_task);
}

TEST(InlineExecutor, IsOneInstanceThatRunsTasksAtOnce) {
  EXPECT_EQ(InlineExecutor::instance(), InlineExecutor::instance());
  bool ran = false;
  InlineExecutor::instance()->post([&] { ran = true; });
  EXPECT_TRUE(ran);
  auto at_once = spawn(InlineExecutor::instance(), [] { return current_thread_name(); });
  EXPECT_EQ(at_once.status(), result_status::value);
  EXPECT_EQ(at_once.get(), current_thread_name());
}

TEST(SerialExecutor, RunsOneTaskAtATimeInPostOrder) {
  auto pool = std::make_shared<ThreadPoolExecutor>(8, pool_thread_name);
  auto serial = std::make_shared<SerialExecutor>(pool);
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<int> overlaps{0};
  for (int i = 0; i < 1000; ++i) {
    serial->post([&, i] {
      if (running.fetch_add(1) != 0) ++overlaps;
      order.push_back(i);
      running.fetch_sub(1);
    });
  }
  auto last = spawn(serial, [&order] { return order.size(); });
  EXPECT_EQ(last.get(), 1000u);
  EXPECT_EQ(overlaps.load(), 0);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(order[i], i);
  serial->shutdown();
  pool->shutdown();
}

TEST(SerialExecutor, DropsItsTasksWhenItsExecutorDropsThem) {
  auto under = std::make_shared<ManualExecutor>();
  auto serial = std::make_shared<SerialExecutor>(under);
  auto first = spawn(serial, [] { return 1; });
  auto second = spawn(serial, [] { return 2; });
  under->shutdown();
  EXPECT_THROW(first.get(), errors::broken_task);
  EXPECT_THROW(second.get(), errors::broken_task);
  auto after = spawn(serial, [] { return 3; });
  EXPECT_THROW(after.get(), errors::broken_task);
}

TEST(AsyncLock, WaitersOfADroppedResumptionOrADestroyedLockFail) {
  // The executor of the next waiter drops its resumption: that waiter fails and the lock passes on.
  auto dropping = std::make_shared<ManualExecutor>();
  dropping->shutdown();
  auto manual = std::make_shared<ManualExecutor>();
  auto take = [](AsyncLock& lock, std::shared_ptr<AsyncExecutor> on) -> result<bool> {
    auto held = co_await lock.lock(on);
    co_return held.owns_lock();
  };
  AsyncLock lock;
  ASSERT_TRUE(lock.try_lock());
  auto dropped = take(lock, dropping);
  auto next = take(lock, manual);
  lock.unlock();
  EXPECT_THROW(dropped.get(), errors::broken_task);
  manual->run_all();
  EXPECT_TRUE(next.get());
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();

  std::optional<AsyncLock> doomed(std::in_place);
  ASSERT_TRUE(doomed->try_lock());
  auto abandoned = take(*doomed, manual);
  doomed.reset();
  manual->run_all();
  EXPECT_THROW(abandoned.get(), errors::broken_task);
}

}  // namespace
}  // namespace norvex::coro

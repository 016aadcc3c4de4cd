#include "basic_parser/executor.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "basic_parser/io_schedule.hpp"
#include "testing/eventually.hpp"

namespace norvex {
namespace {

using namespace std::chrono_literals;

// A broken pool fails its test instead of hanging it.
constexpr auto pool_limit = 60s;
using testing::eventually;

// Records which pool workers ran tasks that all had to be running at the same time; each task first
// calls `on_worker`.
std::set<std::size_t> meet_on_all_workers(const Executor& executor, std::size_t tasks,
                                          const std::function<void()>& on_worker = {}) {
  std::atomic<std::size_t> arrived{0};
  std::atomic<bool> timed_out{false};
  std::mutex mutex;
  std::set<std::size_t> ids;
  std::atomic<std::size_t> finished{0};
  for (std::size_t i = 0; i < tasks; ++i) {
    executor.silent_async([&] {
      if (on_worker) on_worker();
      auto id = executor.this_worker_id();
      {
        std::lock_guard lock(mutex);
        ids.insert(id.value_or(SIZE_MAX));
      }
      arrived.fetch_add(1);
      if (!eventually([&] { return arrived.load() == tasks; }, pool_limit)) {
        timed_out = true;
      }
      finished.fetch_add(1);
    });
  }
  EXPECT_TRUE(eventually([&] { return finished.load() == tasks; }, pool_limit));
  EXPECT_FALSE(timed_out.load());
  return ids;
}

TEST(Executor, WorkerCounts) {
  EXPECT_EQ(Executor(0).num_workers(), 1u);
  EXPECT_EQ(Executor(1).num_workers(), 1u);
  EXPECT_EQ(Executor(3).num_workers(), 3u);
  EXPECT_EQ(Executor().num_workers(), std::max(1u, std::thread::hardware_concurrency()));
}

TEST(Executor, CopiesShareOnePool) {
  Executor first(2);
  std::optional<Executor> second(first);
  EXPECT_EQ(*second, first);
  EXPECT_EQ(second->num_workers(), 2u);
  EXPECT_FALSE(Executor(2) == first);

  // A worker of the pool is a worker for every copy; dropping one copy keeps the pool.
  auto seen_by_second = second->async([&] { return second->this_worker_id(); }).get();
  EXPECT_TRUE(seen_by_second.has_value());
  second.reset();
  auto seen_by_first = first.async([&] { return first.this_worker_id(); }).get();
  EXPECT_TRUE(seen_by_first.has_value());
}

TEST(Executor, OutsideThreadsAreNoWorkers) {
  Executor executor(2);
  Executor other(2);
  EXPECT_EQ(executor.this_worker_id(), std::nullopt);
  // A worker of one pool is no worker of another.
  EXPECT_EQ(other.async([&] { return executor.this_worker_id(); }).get(), std::nullopt);
}

TEST(Executor, MoreWorkersThanHardwareThreadsAllRun) {
  const std::size_t workers = std::max(1u, std::thread::hardware_concurrency()) + 2;
  Executor executor(workers);
  auto ids = meet_on_all_workers(executor, workers);
  EXPECT_EQ(ids.size(), workers);
  EXPECT_LT(*ids.rbegin(), workers);
}

class ExecutorWorkers : public ::testing::TestWithParam<std::size_t> {
 protected:
  Executor executor{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Workers, ExecutorWorkers, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Workers"; });

TEST_P(ExecutorWorkers, EveryWorkerHasItsOwnNumber) {
  auto ids = meet_on_all_workers(executor, GetParam());
  EXPECT_EQ(ids.size(), GetParam());
  EXPECT_LT(*ids.rbegin(), GetParam());
}

bool has_alternate_signal_stack() {
  stack_t stack{};
  return sigaltstack(nullptr, &stack) == 0 && (stack.ss_flags & SS_DISABLE) == 0;
}

// The pool's threads are oneTBB's, and a run's caller may be a host's own thread: both need an alternate
// signal stack for a stack overflow on them to be reported.
TEST_P(ExecutorWorkers, WorkersAndTheCallersOfARunHaveAnAlternateSignalStack) {
  std::atomic<std::size_t> with_stack{0};
  meet_on_all_workers(executor, GetParam(), [&] { with_stack += has_alternate_signal_stack() ? 1 : 0; });
  EXPECT_EQ(with_stack.load(), GetParam());
  std::thread([&] {
    // A sanitizer's runtime gives every thread one; this thread starts without.
    stack_t disable{};
    disable.ss_flags = SS_DISABLE;
    sigaltstack(&disable, nullptr);
    executor.run(IOSchedule(), {}).get();
    EXPECT_TRUE(has_alternate_signal_stack());
  }).join();
}

TEST_P(ExecutorWorkers, SubmissionFromOutsideAndFromWorkers) {
  std::atomic<int> runs{0};
  for (int i = 0; i < 100; ++i) {
    executor.silent_async([&] {
      runs.fetch_add(1);
      // Submitting from a worker never waits, even on a pool of one.
      executor.silent_async([&] { runs.fetch_add(1); });
    });
  }
  executor.wait_for_all();
  EXPECT_EQ(runs.load(), 200);
}

TEST_P(ExecutorWorkers, AsyncDeliversValuesAndExceptions) {
  EXPECT_EQ(executor.async([] { return 42; }).get(), 42);
  auto failing = executor.async([]() -> int { throw std::runtime_error("no value"); });
  EXPECT_THROW(
      {
        try {
          failing.get();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "no value");
          throw;
        }
      },
      std::runtime_error);
  // A runtime task's result waits for its children.
  auto sum = executor.async([](Runtime& runtime) {
    std::atomic<int> total{0};
    for (int i = 1; i <= 10; ++i) {
      runtime.silent_async([&total, i] { total.fetch_add(i); });
    }
    runtime.corun_all();
    return total.load();
  });
  EXPECT_EQ(sum.get(), 55);
}

TEST_P(ExecutorWorkers, WaitsInsideTasksCoRun) {
  // Every worker blocks in a wait for work that is queued behind it; co-running finishes it.
  std::vector<std::future<int>> outer;
  for (std::size_t i = 0; i < GetParam() * 2; ++i) {
    outer.push_back(executor.async([this, i] {
      auto inner = executor.async([i] { return static_cast<int>(i); });
      executor.wait(inner);
      std::atomic<int> count{0};
      for (int k = 0; k < 5; ++k) {
        executor.silent_async([&count] { count.fetch_add(1); });
      }
      executor.corun_until([&count] { return count.load() == 5; });
      return inner.get() + count.load();
    }));
  }
  for (std::size_t i = 0; i < outer.size(); ++i) {
    EXPECT_EQ(outer[i].get(), static_cast<int>(i) + 5);
  }
}

TEST_P(ExecutorWorkers, OutsideCoRunUntilBlocks) {
  std::atomic<int> count{0};
  for (int k = 0; k < 20; ++k) {
    executor.silent_async([&count] { count.fetch_add(1); });
  }
  executor.corun_until([&count] { return count.load() == 20; });
  EXPECT_EQ(count.load(), 20);
}

TEST_P(ExecutorWorkers, RuntimeChildrenFinishTheirBatchBeforeTheFirstErrorIsRethrown) {
  struct Case {
    const char* name;
    std::vector<int> failing;  // children that throw, by number
  };
  const std::vector<Case> cases{{"none", {}}, {"one", {3}}, {"several", {0, 5, 9}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> finished{0};
    std::string caught;
    executor
        .async([&](Runtime& runtime) {
          for (int i = 0; i < 10; ++i) {
            const bool fail = std::ranges::find(c.failing, i) != c.failing.end();
            runtime.silent_async([&finished, fail, i] {
              std::this_thread::sleep_for(1ms);
              finished.fetch_add(1);
              if (fail) {
                throw std::runtime_error("child " + std::to_string(i));
              }
            });
          }
          try {
            runtime.corun_all();
          } catch (const std::runtime_error& e) {
            caught = e.what();
          }
          EXPECT_EQ(finished.load(), 10);
          // The error belonged to the batch; the next batch starts clean.
          runtime.silent_async([&finished] { finished.fetch_add(1); });
          runtime.corun_all();
        })
        .get();
    EXPECT_EQ(finished.load(), 11);
    if (c.failing.empty()) {
      EXPECT_EQ(caught, "");
    } else {
      EXPECT_TRUE(caught.starts_with("child ")) << caught;
    }
  }
}

TEST_P(ExecutorWorkers, RuntimeAwaitsGrandchildrenAndChildrenLeftRunning) {
  std::atomic<int> runs{0};
  executor
      .async([&](Runtime& runtime) {
        for (int i = 0; i < 4; ++i) {
          runtime.silent_async([&runtime, &runs] {
            runs.fetch_add(1);
            for (int k = 0; k < 3; ++k) {
              runtime.silent_async([&runs] { runs.fetch_add(1); });
            }
          });
        }
        runtime.corun_all();
        EXPECT_EQ(runs.load(), 16);
        // Children spawned last are awaited when the task returns.
        for (int i = 0; i < 4; ++i) {
          runtime.silent_async([&runs] {
            std::this_thread::sleep_for(2ms);
            runs.fetch_add(1);
          });
        }
      })
      .get();
  EXPECT_EQ(runs.load(), 20);

  // A child given a runtime of its own waits for its own children.
  std::atomic<int> nested{0};
  executor
      .async([&](Runtime& runtime) {
        runtime.silent_async([&nested](Runtime& child) {
          child.silent_async([&nested] { nested.fetch_add(1); });
          child.corun_all();
          nested.fetch_add(10);
        });
      })
      .get();
  EXPECT_EQ(nested.load(), 11);
}

TEST_P(ExecutorWorkers, ForEachIndexVisitsEveryIndexOnce) {
  for (std::size_t size : {0u, 1u, 7u, 1000u}) {
    SCOPED_TRACE(size);
    std::vector<std::atomic<int>> visits(size + 4);
    std::mutex mutex;
    std::vector<std::size_t> order;
    executor
        .async([&](Runtime& runtime) {
          runtime.for_each_index(2, size + 2, [&](std::size_t i) {
            visits[i].fetch_add(1);
            std::lock_guard lock(mutex);
            order.push_back(i);
          });
        })
        .get();
    for (std::size_t i = 0; i < visits.size(); ++i) {
      EXPECT_EQ(visits[i].load(), i >= 2 && i < size + 2 ? 1 : 0) << i;
    }
    if (GetParam() == 1) {
      EXPECT_TRUE(std::ranges::is_sorted(order));
    }
  }
}

TEST_P(ExecutorWorkers, LastHandleWaitsForWorkInFlight) {
  std::atomic<int> finished{0};
  {
    Executor local(GetParam());
    for (int i = 0; i < 20; ++i) {
      local.silent_async([&finished](Runtime& runtime) {
        runtime.silent_async([&finished] {
          std::this_thread::sleep_for(1ms);
          finished.fetch_add(1);
        });
      });
    }
  }
  EXPECT_EQ(finished.load(), 20);
}

TEST_P(ExecutorWorkers, LastHandleReleasedOnItsOwnWorker) {
  std::atomic<bool> released{false};
  std::atomic<bool> after_release{false};
  std::optional<Executor> local(std::in_place, GetParam());
  local->silent_async([copy = *local, &released, &after_release]() mutable {
    EXPECT_TRUE(eventually([&] { return released.load(); }, pool_limit));
    // This copy is the last: the teardown goes to another thread instead of waiting here.
    copy = Executor(1);
    after_release = true;
  });
  local.reset();
  released = true;
  EXPECT_TRUE(eventually([&] { return after_release.load(); }, pool_limit));
}

TEST_P(ExecutorWorkers, ExceptionsOfDetachedTasksAreLogged) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));
  executor.silent_async([] { throw std::runtime_error("boom"); });
  executor.silent_async([] { throw 7; });
  executor.wait_for_all();
  std::atomic<bool> ran{false};
  executor.silent_async([&ran] { ran = true; });
  executor.wait_for_all();
  spdlog::set_default_logger(previous);
  EXPECT_TRUE(ran.load());
  auto lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 2u);
  for (const char* message :
       {"Detached task failed with: boom", "Detached task failed with an unknown exception"}) {
    EXPECT_EQ(std::ranges::count_if(
                  lines, [&](const auto& line) { return line.find(message) != std::string::npos; }),
              1)
        << message;
  }
}

TEST(MaybeFuture, ReadyValueOrFuture) {
  MaybeFuture<int> ready(5);
  EXPECT_FALSE(ready.has_future());
  EXPECT_EQ(ready.get(), 5);

  std::promise<int> promise;
  MaybeFuture<int> pending(promise.get_future());
  EXPECT_TRUE(pending.has_future());
  promise.set_value(9);
  EXPECT_EQ(pending.get(), 9);

  MaybeFuture<void> nothing;
  EXPECT_FALSE(nothing.has_future());
  EXPECT_EQ(nothing.future(), nullptr);
  nothing.get();

  std::promise<void> failing;
  MaybeFuture<void> failed(failing.get_future());
  failing.set_exception(std::make_exception_ptr(std::runtime_error("late")));
  EXPECT_THROW(failed.get(), std::runtime_error);
}

}  // namespace
}  // namespace norvex

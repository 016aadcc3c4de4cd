// The coroutine layer's costs: a result's round trip through a thread pool, when_all over 1,000
// results, handing an AsyncLock from one coroutine to the next, and arming a timer.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/async_lock.hpp"
#include "core/coro.hpp"
#include "core/executor.hpp"
#include "core/result.hpp"
#include "core/thread_pool_executor.hpp"
#include "core/timer_queue.hpp"

namespace {

using namespace norvex;
using namespace std::chrono_literals;

// A task posted to the pool and its value taken back on the calling thread.
void BM_PoolRoundTrip(benchmark::State& state) {
  auto pool =
      std::make_shared<coro::ThreadPoolExecutor>(static_cast<std::size_t>(state.range(0)), "bench-pool");
  int value = 0;
  for (auto _ : state) {
    auto outcome = coro::spawn(pool, [value] { return value + 1; });
    value = outcome.get();
  }
  benchmark::DoNotOptimize(value);
  pool->shutdown();
}
BENCHMARK(BM_PoolRoundTrip)->Arg(1)->Arg(2)->Arg(8)->UseRealTime();

// A coroutine that hops onto the pool and back to a waiting caller: the resumption path.
result<int> hop(std::shared_ptr<coro::AsyncExecutor> pool, int value) {
  co_await coro::resume_on(std::move(pool));
  co_return value + 1;
}

void BM_PoolResumeOn(benchmark::State& state) {
  auto pool =
      std::make_shared<coro::ThreadPoolExecutor>(static_cast<std::size_t>(state.range(0)), "bench-pool");
  int value = 0;
  for (auto _ : state) value = hop(pool, value).get();
  benchmark::DoNotOptimize(value);
  pool->shutdown();
}
BENCHMARK(BM_PoolResumeOn)->Arg(1)->Arg(8)->UseRealTime();

// when_all over results that are complete already: the combinator's own cost.
void BM_WhenAllReady(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto& inline_executor = coro::InlineExecutor::instance();
  std::vector<result<int>> results;
  results.reserve(count);
  for (auto _ : state) {
    results.clear();
    for (std::size_t i = 0; i < count; ++i) results.push_back(make_ready_result<int>(static_cast<int>(i)));
    auto all = coro::when_all(inline_executor, results.begin(), results.end()).run().get();
    benchmark::DoNotOptimize(all.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_WhenAllReady)->Arg(1000);

// when_all over results completed by tasks of a pool while it waits.
void BM_WhenAllPool(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  auto pool =
      std::make_shared<coro::ThreadPoolExecutor>(static_cast<std::size_t>(state.range(1)), "bench-pool");
  std::vector<result<int>> results;
  results.reserve(count);
  for (auto _ : state) {
    results.clear();
    for (std::size_t i = 0; i < count; ++i)
      results.push_back(coro::spawn(pool, [i] { return static_cast<int>(i); }));
    auto all = coro::when_all(pool, results.begin(), results.end()).run().get();
    benchmark::DoNotOptimize(all.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
  pool->shutdown();
}
BENCHMARK(BM_WhenAllPool)->Args({1000, 2})->Args({1000, 8})->UseRealTime();

result<void> take_and_release(coro::AsyncLock& lock, std::shared_ptr<coro::AsyncExecutor> executor) {
  auto held = co_await lock.lock(std::move(executor));
}

// A free lock taken and given back without suspending.
void BM_AsyncLockUncontended(benchmark::State& state) {
  coro::AsyncLock lock;
  const std::shared_ptr<coro::AsyncExecutor> inline_executor = coro::InlineExecutor::instance();
  for (auto _ : state) take_and_release(lock, inline_executor).get();
}
BENCHMARK(BM_AsyncLockUncontended);

// The holder unlocks while a coroutine waits: the lock passes to it and it is resumed (inline here, so
// the figure is the hand-over itself, without a thread switch).
void BM_AsyncLockHandOver(benchmark::State& state) {
  coro::AsyncLock lock;
  const std::shared_ptr<coro::AsyncExecutor> inline_executor = coro::InlineExecutor::instance();
  for (auto _ : state) {
    lock.try_lock();
    auto waiter = take_and_release(lock, inline_executor);
    lock.unlock();
    waiter.get();
  }
}
BENCHMARK(BM_AsyncLockHandOver);

// Coroutines on a pool contending for the lock, each hand-over resumed as a task of the pool.
result<void> contend(coro::AsyncLock& lock, std::shared_ptr<coro::AsyncExecutor> pool, int rounds,
                     long& counter) {
  co_await coro::resume_on(pool);
  for (int i = 0; i < rounds; ++i) {
    auto held = co_await lock.lock(pool);
    ++counter;
  }
}

void BM_AsyncLockContended(benchmark::State& state) {
  constexpr int coroutines = 16;
  constexpr int rounds = 100;
  auto pool =
      std::make_shared<coro::ThreadPoolExecutor>(static_cast<std::size_t>(state.range(0)), "bench-pool");
  coro::AsyncLock lock;
  long counter = 0;
  for (auto _ : state) {
    std::vector<result<void>> workers;
    workers.reserve(coroutines);
    for (int k = 0; k < coroutines; ++k) workers.push_back(contend(lock, pool, rounds, counter));
    for (auto& worker : workers) worker.get();
  }
  benchmark::DoNotOptimize(counter);
  state.SetItemsProcessed(state.iterations() * coroutines * rounds);
  pool->shutdown();
}
BENCHMARK(BM_AsyncLockContended)->Arg(4)->UseRealTime();

// Arming a timer on the running timer thread and cancelling it before it is due.
void BM_TimerArmAndCancel(benchmark::State& state) {
  coro::TimerQueue queue(2000ms);
  auto executor = std::make_shared<coro::ManualExecutor>();
  auto keep_alive = queue.make_one_shot_timer(1h, executor, [] {});
  for (auto _ : state) {
    auto timer = queue.make_one_shot_timer(1h, executor, [] {});
    benchmark::DoNotOptimize(&timer);
  }
}
BENCHMARK(BM_TimerArmAndCancel)->UseRealTime();

// The same on a manual clock: the queue's bookkeeping alone, no thread to wake.
void BM_TimerArmManualClock(benchmark::State& state) {
  coro::TimerQueue queue(std::make_shared<coro::ManualClock>());
  auto executor = std::make_shared<coro::ManualExecutor>();
  for (auto _ : state) {
    auto timer = queue.make_one_shot_timer(1h, executor, [] {});
    benchmark::DoNotOptimize(&timer);
  }
}
BENCHMARK(BM_TimerArmManualClock);

}  // namespace

#include <benchmark/benchmark.h>

#include <vector>

#include "core/lock_free_pool.hpp"

namespace {

struct Scratch {
  std::vector<int> buffer = std::vector<int>(256);
};

// Borrow and give back with a spare object in the pool: no allocation, no lock.
void BM_PoolBorrowReturn(benchmark::State& state) {
  static norvex::LockFreePool<Scratch>* pool = nullptr;
  if (state.thread_index() == 0) {
    pool = new norvex::LockFreePool<Scratch>(64);
  }
  for (auto _ : state) {
    auto handle = pool->borrow();
    benchmark::DoNotOptimize(handle.get());
  }
  if (state.thread_index() == 0) {
    delete pool;
    pool = nullptr;
  }
}
BENCHMARK(BM_PoolBorrowReturn)->ThreadRange(1, 8)->UseRealTime();

// Several objects borrowed at once, as nested users do.
void BM_PoolBorrowFour(benchmark::State& state) {
  norvex::LockFreePool<Scratch> pool(8);
  for (auto _ : state) {
    auto a = pool.borrow();
    auto b = pool.borrow();
    auto c = pool.borrow();
    auto d = pool.borrow();
    benchmark::DoNotOptimize(d.get());
  }
}
BENCHMARK(BM_PoolBorrowFour);

// A pool whose capacity is exceeded destroys and recreates objects: the price of a bound.
void BM_PoolOverCapacity(benchmark::State& state) {
  norvex::LockFreePool<Scratch> pool(1);
  for (auto _ : state) {
    auto a = pool.borrow();
    auto b = pool.borrow();
    benchmark::DoNotOptimize(b.get());
  }
}
BENCHMARK(BM_PoolOverCapacity);

}  // namespace

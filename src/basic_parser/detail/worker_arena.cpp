#include "basic_parser/detail/worker_arena.hpp"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <mutex>
#include <set>

#include "core/crash_hook.hpp"

// Under ThreadSanitizer this file is compiled without instrumentation (see CMakeLists.txt): the
// Debian oneTBB library is not instrumented, so the task objects it creates and runs here would
// look like races. Everything that passes data between threads does so in instrumented code.

namespace norvex::detail {
namespace {

// oneTBB gives all arenas together at most `max_allowed_parallelism - 1` workers, by default one
// fewer than the hardware threads. Each live arena registers the parallelism it needs; while the
// largest need is above the default, one global_control raises the limit to it.
class ParallelismLimit {
 public:
  static ParallelismLimit& instance() {
    // Never destroyed: arenas may outlive static destruction order.
    static auto* limit = new ParallelismLimit;
    return *limit;
  }

  void add(std::size_t parallelism) {
    std::lock_guard lock(mutex_);
    needs_.insert(parallelism);
    adjust();
  }

  void remove(std::size_t parallelism) {
    std::lock_guard lock(mutex_);
    needs_.erase(needs_.find(parallelism));
    adjust();
  }

 private:
  void adjust() {
    std::size_t wanted = needs_.empty() ? 0 : *needs_.rbegin();
    if (wanted <= static_cast<std::size_t>(oneapi::tbb::info::default_concurrency())) {
      wanted = 0;
    }
    if (wanted == value_) {
      return;
    }
    // The new limit exists before the old one goes, so the limit never drops below both.
    std::unique_ptr<oneapi::tbb::global_control> next;
    if (wanted != 0) {
      next = std::make_unique<oneapi::tbb::global_control>(
          oneapi::tbb::global_control::max_allowed_parallelism, wanted);
    }
    control_ = std::move(next);
    value_ = wanted;
  }

  std::mutex mutex_;
  std::multiset<std::size_t> needs_;
  std::unique_ptr<oneapi::tbb::global_control> control_;
  std::size_t value_ = 0;
};

struct Pump {
  PumpFunction pump;
  void* context;

  void operator()() const {
    // oneTBB starts its worker threads itself: each one gets its alternate signal stack before it runs
    // any of our work, so that a stack overflow on it is still reported. A task_scheduler_observer would
    // do it on arena entry, but oneTBB keeps the observer's record while a worker still holds it when the
    // arena goes, and that record is never freed. The flag spares a system call on every later task.
    thread_local bool has_signal_stack = false;
    if (!has_signal_stack) has_signal_stack = ensure_alternate_signal_stack();
    const int slot = oneapi::tbb::this_task_arena::current_thread_index();
    pump(context, static_cast<std::size_t>(slot));
  }
};

}  // namespace

struct WorkerArena::Impl {
  // No slot is reserved for outside threads: they never enter the arena, they only enqueue.
  explicit Impl(std::size_t workers) : arena(static_cast<int>(workers), 0) { arena.initialize(); }
  oneapi::tbb::task_arena arena;
};

WorkerArena::WorkerArena(std::size_t workers) : workers_(workers) {
  ParallelismLimit::instance().add(workers + 1);
  try {
    impl_ = std::make_unique<Impl>(workers);
  } catch (...) {
    ParallelismLimit::instance().remove(workers + 1);
    throw;
  }
}

WorkerArena::~WorkerArena() {
  impl_.reset();
  ParallelismLimit::instance().remove(workers_ + 1);
}

void WorkerArena::enqueue(PumpFunction pump, void* context) { impl_->arena.enqueue(Pump{pump, context}); }

}  // namespace norvex::detail

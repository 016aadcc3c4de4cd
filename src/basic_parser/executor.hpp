// The executor: one pool of worker threads on which every parallel job runs (task graphs, runtime
// tasks with their children, detached and future-returning tasks, co-running waits), and
// `MaybeFuture`, a result that is either ready at once or still coming from the pool.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "basic_parser/detail/executor_data.hpp"
#include "basic_parser/task_graph.hpp"
#include "core/shared_mutex.hpp"

namespace norvex {

class IOSchedule;
class TextDocument;
class Schedule;
struct ExecutionResult;

namespace detail {

struct ScheduleControlBlock;

// Runs `body` with a fresh runtime and returns once every child it spawned has finished. The
// body's exception wins; otherwise the first exception of a child is rethrown.
void run_with_runtime(ExecutorData& executor, fs::FunctionRef<void(Runtime&)> body);

// Hands out the indices of a parallel loop in chunks that shrink as the loop nears its end.
class IndexCursor {
 public:
  IndexCursor(std::size_t first, std::size_t last, std::size_t workers) noexcept
      : next_(first), last_(last), workers_(std::max<std::size_t>(workers, 1)) {}

  // Claims [begin, end); false when every index has been claimed.
  bool claim(std::size_t& begin, std::size_t& end) noexcept {
    std::size_t current = next_.load(std::memory_order_relaxed);
    do {
      if (current >= last_) {
        return false;
      }
      const std::size_t chunk = std::max<std::size_t>(1, (last_ - current) / (2 * workers_));
      end = current + chunk;
    } while (!next_.compare_exchange_weak(current, end, std::memory_order_relaxed));
    begin = current;
    return true;
  }

 private:
  std::atomic<std::size_t> next_;
  std::size_t last_;
  std::size_t workers_;
};

}  // namespace detail

// What a runtime task receives: it spawns child tasks on the same pool and waits for them while
// running them itself. Children may spawn further children through the same runtime. When the
// task's callable returns, its remaining children are awaited before the task counts as finished.
class Runtime {
 public:
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime() { children_->release(); }

  std::size_t num_workers() const noexcept { return executor_->workers(); }

  // Spawns a child: `void()`, or `void(Runtime&)` to receive a runtime of its own. Never waits.
  template <class F>
  void silent_async(F&& child) {
    if constexpr (std::is_invocable_v<std::decay_t<F>&, Runtime&>) {
      children_->spawn([executor = executor_, f = std::decay_t<F>(std::forward<F>(child))]() mutable {
        detail::run_with_runtime(*executor, f);
      });
    } else {
      children_->spawn(detail::Job(std::forward<F>(child)));
    }
  }

  // Returns once every child spawned so far, and every child those spawn, has finished, running
  // children on this thread meanwhile and nothing else. A failing child does not stop its
  // siblings: after the whole batch, the first exception of the batch is rethrown.
  void corun_all() { children_->join(); }

  // Calls `body(i)` for every i in [first, last) on the pool's workers and awaits them all
  // (`corun_all`). With one worker, the indices run in ascending order on this thread.
  template <class F>
  void for_each_index(std::size_t first, std::size_t last, F&& body) {
    if (first >= last) {
      return;
    }
    detail::IndexCursor cursor(first, last, num_workers());
    auto chunks = [&cursor, &body] {
      std::size_t begin = 0;
      std::size_t end = 0;
      while (cursor.claim(begin, end)) {
        for (std::size_t i = begin; i < end; ++i) {
          body(i);
        }
      }
    };
    const std::size_t workers = std::min(num_workers(), last - first);
    for (std::size_t k = 0; k < workers; ++k) {
      children_->spawn(chunks);
    }
    corun_all();
  }

 private:
  friend void detail::run_with_runtime(detail::ExecutorData&, fs::FunctionRef<void(Runtime&)>);
  explicit Runtime(detail::ExecutorData& executor)
      : executor_(&executor), children_(detail::JobGroup::create(executor, detail::JobGroup::Errors::keep)) {}

  detail::ExecutorData* executor_;
  detail::JobGroup* children_;
};

// A thread pool shared by all copies of the handle. The pool is torn down when the last copy goes:
// that waits until all work submitted to it has finished. Releasing the last copy on one of the
// pool's own workers hands the teardown to a new thread, since a worker cannot wait for itself.
class Executor {
 public:
  // One worker per hardware thread, at least one.
  Executor();
  // `num_workers` workers; 0 is taken as 1.
  explicit Executor(std::size_t num_workers);

  std::size_t num_workers() const noexcept { return data_->workers(); }

  // Starts `task` (`void()` or `void(Runtime&)`) on a worker and returns at once, from any thread,
  // a worker of this pool included. Nobody waits for it: an exception escaping it is logged.
  template <class F>
  void silent_async(F&& task) const {
    if constexpr (std::is_invocable_v<std::decay_t<F>&, Runtime&>) {
      data_->detached().spawn([executor = data_.get(), f = std::decay_t<F>(std::forward<F>(task))]() mutable {
        detail::run_with_runtime(*executor, f);
      });
    } else {
      data_->detached().spawn(detail::Job(std::forward<F>(task)));
    }
  }

  // Like `silent_async`, but the result, or the exception, comes through the returned future. A
  // worker must not block on it: use `wait`.
  template <class F>
  [[nodiscard]] auto async(F&& task) const {
    using Fn = std::decay_t<F>;
    constexpr bool with_runtime = std::is_invocable_v<Fn&, Runtime&>;
    using R = typename std::conditional_t<with_runtime, std::invoke_result<Fn&, Runtime&>,
                                          std::invoke_result<Fn&>>::type;
    std::promise<R> promise;
    std::future<R> future = promise.get_future();
    data_->detached().spawn(
        [executor = data_.get(), promise = std::move(promise), f = Fn(std::forward<F>(task))]() mutable {
          try {
            if constexpr (with_runtime) {
              if constexpr (std::is_void_v<R>) {
                detail::run_with_runtime(*executor, f);
                promise.set_value();
              } else {
                std::optional<R> result;
                detail::run_with_runtime(*executor, [&](Runtime& runtime) { result.emplace(f(runtime)); });
                promise.set_value(std::move(*result));
              }
            } else if constexpr (std::is_void_v<R>) {
              f();
              promise.set_value();
            } else {
              promise.set_value(f());
            }
          } catch (...) {
            promise.set_exception(std::current_exception());
          }
        });
    return future;
  }

  // The calling thread's number among this pool's workers, below `num_workers()`; none for any
  // other thread.
  std::optional<std::size_t> this_worker_id() const noexcept { return data_->worker_index(); }

  // Returns once `done()` holds. On a worker of this pool, the thread runs other submitted tasks
  // meanwhile, so a pool of one worker still makes progress; any other thread blocks. `done` must
  // become true through tasks of this pool.
  template <class P>
  void corun_until(P&& done) const {
    data_->corun_until([&done]() -> bool { return static_cast<bool>(done()); });
  }

  // Returns once the future is ready, co-running as `corun_until` does; for futures fulfilled by
  // tasks of this pool.
  template <class T>
  void wait(const std::future<T>& future) const {
    corun_until([&future] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  }

  // Starts one run of `graph` and returns its handle at once; `on_done`, when set, runs on a worker
  // after the last task and before the run is ready. The graph must not be running already.
  GraphRun run_graph(TaskGraph& graph, std::move_only_function<void()> on_done = {}) const;

  // Blocks until every task submitted so far has finished. Not from a worker of this pool.
  void wait_for_all() const { data_->wait_for_all(); }

  // Loads every entry of the schedule in parallel and returns at once. The future gives back the
  // schedule with one text document per entry, or, when any entry failed (a stop on `stop` fails
  // the entries not loaded yet), a `Helper::IOError` listing every failed entry.
  std::future<std::pair<IOSchedule, std::vector<std::shared_ptr<SharedMutex<TextDocument, SharedMutexRef>>>>>
  run(IOSchedule schedule, std::stop_token stop) const;

  // Runs the schedule's task graph and returns at once (from any thread, a worker of this pool included);
  // consumes the schedule, which must hold data. The result comes first to the schedule's `on_finished`,
  // then through the future, which never holds an exception of the run: failures and cancellation are
  // in the result. A stop requested on `stop` cancels the run. A worker must not block on the future.
  std::future<ExecutionResult> run(Schedule schedule, std::stop_token stop) const;

  // Copies of one handle share one pool.
  friend bool operator==(const Executor& a, const Executor& b) noexcept { return a.data_ == b.data_; }

  class Helper;

 private:
  std::shared_ptr<detail::ExecutorData> data_;
};

class Executor::Helper {
 public:
  // Prepares the schedule's data for a run on `executor`: worker records, stop token, document states.
  static void initialize_schedule(const Executor& executor,
                                  const std::shared_ptr<detail::ScheduleControlBlock>& block,
                                  std::stop_token stop);
  // Submits the run task: the graph, the owed follow-up steps, the outcome and the delivery.
  static void run(const Executor& executor, std::shared_ptr<detail::ScheduleControlBlock> block);

  // The failure of an I/O schedule run; the message lists each failed entry on a line of its own.
  class IOError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };
};

// A result that is either there at once or still to come through a future.
template <class T>
class MaybeFuture {
 public:
  MaybeFuture(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  MaybeFuture(std::future<T> future) : state_(std::in_place_index<1>, std::move(future)) {}

  bool has_future() const noexcept { return state_.index() == 1; }
  // The value, waiting for the future when there is one (not from a worker: see `Executor::wait`).
  T get() {
    if (state_.index() == 0) {
      return std::move(std::get<0>(state_));
    }
    return std::get<1>(state_).get();
  }
  std::future<T>* future() noexcept { return std::get_if<1>(&state_); }

 private:
  std::variant<T, std::future<T>> state_;
};

// Nothing to wait for, or a future to wait on.
template <>
class MaybeFuture<void> {
 public:
  MaybeFuture() noexcept = default;
  MaybeFuture(std::future<void> future) : future_(std::move(future)) {}

  bool has_future() const noexcept { return future_.has_value(); }
  void get() {
    if (future_) {
      future_->get();
    }
  }
  std::future<void>* future() noexcept { return future_ ? &*future_ : nullptr; }

 private:
  std::optional<std::future<void>> future_;
};

}  // namespace norvex

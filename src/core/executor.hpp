#pragma once
// The executors of the coroutine layer: where posted work and resumed coroutines run. `AsyncExecutor`
// is the interface; this header has the executors without threads of their own: `InlineExecutor`
// (runs each task at once, one process-wide instance), `ManualExecutor` (a queue that its owner runs
// step by step; tests drive coroutines with it) and `SerialExecutor` (one task at a time, in post
// order, on another executor). The thread pools are in `core/thread_pool_executor.hpp`.
//
// Every executor catches and logs what a task throws. After `shutdown` an executor runs nothing more:
// a task it still holds, or is given later, is dropped. Dropping a plain task destroys it; dropping the
// resumption of a coroutine resumes the coroutine all the same, so that its await fails with
// `errors::broken_task` and the coroutine ends normally (its frame is freed once, by itself). Tasks are
// never run or dropped while the executor holds a lock of its own.

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/result.hpp"

namespace norvex::coro {

// One unit of work: a callable, or the resumption of a suspended coroutine. Runs at most once;
// destroying it unrun drops it.
class Task {
 public:
  // The work behind a task that is not a plain resumption.
  class Body {
   public:
    virtual ~Body() = default;
    virtual void run() = 0;
    // Called instead of `run` when the task is dropped.
    virtual void drop() noexcept {}
  };

  Task() noexcept = default;
  explicit Task(std::unique_ptr<Body> body) noexcept : body_(std::move(body)) {}

  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, Task> &&
           std::is_invocable_v<std::decay_t<F>&>) explicit Task(F&& function)
      : body_(std::make_unique<Callable<std::decay_t<F>>>(std::forward<F>(function))) {}

  // Resumes `coroutine`; dropped, it sets *interrupted and resumes it all the same.
  static Task resumption(std::coroutine_handle<> coroutine, bool* interrupted) noexcept {
    Task task;
    task.coroutine_ = coroutine;
    task.interrupted_ = interrupted;
    return task;
  }

  Task(Task&& other) noexcept
      : coroutine_(std::exchange(other.coroutine_, {})),
        interrupted_(std::exchange(other.interrupted_, nullptr)),
        body_(std::move(other.body_)) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      drop();
      coroutine_ = std::exchange(other.coroutine_, {});
      interrupted_ = std::exchange(other.interrupted_, nullptr);
      body_ = std::move(other.body_);
    }
    return *this;
  }
  ~Task() { drop(); }

  explicit operator bool() const noexcept { return coroutine_ || body_; }

  // Runs the work; the task is empty afterwards. What a callable throws passes through.
  void operator()() {
    if (auto coroutine = std::exchange(coroutine_, {})) {
      interrupted_ = nullptr;
      coroutine.resume();
      return;
    }
    if (auto body = std::move(body_)) body->run();
  }

  // Gives the work up without running it; the task is empty afterwards.
  void drop() noexcept {
    if (auto coroutine = std::exchange(coroutine_, {})) {
      *std::exchange(interrupted_, nullptr) = true;
      coroutine.resume();
      return;
    }
    if (auto body = std::move(body_)) body->drop();
  }

 private:
  template <class F>
  class Callable final : public Body {
   public:
    template <class G>
    explicit Callable(G&& function) : function_(std::forward<G>(function)) {}
    void run() override { function_(); }

   private:
    F function_;
  };

  std::coroutine_handle<> coroutine_;
  bool* interrupted_ = nullptr;
  std::unique_ptr<Body> body_;
};

class AsyncExecutor {
 public:
  explicit AsyncExecutor(std::string name);
  AsyncExecutor(const AsyncExecutor&) = delete;
  AsyncExecutor& operator=(const AsyncExecutor&) = delete;
  virtual ~AsyncExecutor();

  const std::string& name() const noexcept { return name_; }

  // Queues a task to run later (the inline executor runs it at once). Throws only when memory runs
  // out; a task given after shutdown is dropped before this returns.
  virtual void enqueue(Task task) = 0;

  template <class F>
  void post(F&& function) {
    enqueue(Task(std::forward<F>(function)));
  }

  // Stops running tasks: waits for those running on the executor's own threads, drops the queued
  // ones, and drops every task given afterwards. Never called on one of the executor's own threads.
  virtual void shutdown() = 0;
  virtual bool shutdown_requested() const noexcept = 0;

 protected:
  // Runs a task, logging what it throws.
  void run_task(Task& task) const noexcept;

 private:
  std::string name_;
};

// Runs every task at once on the thread that gives it. One instance serves the whole process.
class InlineExecutor final : public AsyncExecutor {
 public:
  static const std::shared_ptr<InlineExecutor>& instance();

  void enqueue(Task task) override;
  // The one instance is shared by the whole process and holds nothing: it is never shut down.
  void shutdown() override {}
  bool shutdown_requested() const noexcept override { return false; }

 private:
  InlineExecutor();
};

// A queue of tasks that its owner runs, one `run_one` at a time, on the owner's thread.
class ManualExecutor final : public AsyncExecutor {
 public:
  explicit ManualExecutor(std::string name = "manual");
  ~ManualExecutor() override;

  void enqueue(Task task) override;
  void shutdown() override;
  bool shutdown_requested() const noexcept override;

  // Runs the oldest queued task; false when there was none.
  bool run_one();
  // Runs tasks until the queue is empty, tasks queued meanwhile included; the number run.
  std::size_t run_all();
  // Drops the queued tasks; the number dropped.
  std::size_t clear();
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // Waits until at least `count` tasks are queued, for at most `timeout`; whether they are.
  bool wait_for_tasks(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable queued_;
  std::deque<Task> tasks_;
  bool shutdown_ = false;
};

// Runs its tasks one at a time in post order on another executor. Each task is handed on as a step of
// its own, so the other executor's other work interleaves between them. Shutting it down, or the other
// executor dropping a step, drops the queued tasks; a running task is not waited for.
class SerialExecutor final : public AsyncExecutor {
 public:
  explicit SerialExecutor(std::shared_ptr<AsyncExecutor> underlying, std::string name = "serial");
  ~SerialExecutor() override;

  void enqueue(Task task) override;
  void shutdown() override;
  bool shutdown_requested() const noexcept override;

  const std::shared_ptr<AsyncExecutor>& underlying() const noexcept;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace norvex::coro

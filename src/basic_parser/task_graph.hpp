// Task graphs for the executor: tasks with edges between them, each running a callable without
// arguments (a static task) or with the task's `Runtime` (a runtime task), and the handle of one
// run of a graph on an `Executor`, which can be cancelled and awaited.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace norvex {

class Executor;
class Runtime;
class TaskGraph;

namespace detail {
struct GraphNode;
struct GraphRunState;
}  // namespace detail

// A non-owning handle of one task of a `TaskGraph`; valid while the graph keeps the task.
class Task {
 public:
  Task() noexcept = default;

  bool empty() const noexcept { return node_ == nullptr; }

  // Makes every task of `others` start only after this one has finished. An edge added twice
  // counts twice on both ends, which leaves the order of a run unchanged.
  template <class... Tasks>
  Task& precede(Tasks... others) {
    (add_edge(*this, others), ...);
    return *this;
  }
  // Makes this task start only after every task of `others` has finished.
  template <class... Tasks>
  Task& succeed(Tasks... others) {
    (add_edge(others, *this), ...);
    return *this;
  }

  // Gives the task its callable, replacing the one it had: `void()` makes a static task,
  // `void(Runtime&)` a runtime task.
  template <class F>
  Task& work(F&& callable) {
    if constexpr (std::is_invocable_v<std::decay_t<F>&, Runtime&>) {
      set_runtime_work(std::move_only_function<void(Runtime&)>(std::forward<F>(callable)));
    } else {
      set_static_work(std::move_only_function<void()>(std::forward<F>(callable)));
    }
    return *this;
  }

  bool has_work() const noexcept;
  std::size_t num_successors() const noexcept;
  std::size_t num_predecessors() const noexcept;
  // Whether an edge leads from this task straight to `other`.
  bool has_successor(Task other) const noexcept;

  friend bool operator==(const Task&, const Task&) noexcept = default;

 private:
  friend class TaskGraph;
  explicit Task(detail::GraphNode* node) noexcept : node_(node) {}
  static void add_edge(Task from, Task to);
  void set_static_work(std::move_only_function<void()> work);
  void set_runtime_work(std::move_only_function<void(Runtime&)> work);

  detail::GraphNode* node_ = nullptr;
};

// The tasks of a graph and their edges. A graph is built on one thread, must have no cycle, and
// may run on one executor at a time; it must stay alive, unchanged, until its run has finished.
class TaskGraph {
 public:
  TaskGraph();
  ~TaskGraph();
  TaskGraph(TaskGraph&& other) noexcept;
  TaskGraph& operator=(TaskGraph&& other) noexcept;

  template <class F>
  Task emplace(F&& callable) {
    return placeholder().work(std::forward<F>(callable));
  }
  // A task without work yet: it runs nothing, but orders the tasks around it.
  Task placeholder();
  // Deletes every task.
  void clear();

  bool empty() const noexcept { return nodes_.empty(); }
  std::size_t size() const noexcept { return nodes_.size(); }

 private:
  friend class Executor;
  friend struct detail::GraphRunState;

  std::vector<std::unique_ptr<detail::GraphNode>> nodes_;
  // Set from the start of a run until its last task has finished.
  std::atomic<bool> running_{false};
};

// The handle of one run of a task graph. Copies share the run; dropping every copy neither
// cancels nor waits for it.
class GraphRun {
 public:
  GraphRun() noexcept = default;

  bool valid() const noexcept { return state_ != nullptr; }
  // True once every task has finished or been skipped and the completion callback has returned.
  bool is_ready() const noexcept;
  // Skips every task of the run that has not started yet; tasks already running finish. False
  // when the run had already ended.
  bool cancel() const noexcept;
  // Returns when the run is ready. On a worker of the run's executor the thread runs the graph's
  // own tasks meanwhile; any other thread blocks.
  void wait() const;
  // Waits, then rethrows the first exception that a task threw.
  void get() const;

 private:
  friend class Executor;
  explicit GraphRun(std::shared_ptr<detail::GraphRunState> state) noexcept : state_(std::move(state)) {}

  std::shared_ptr<detail::GraphRunState> state_;
};

}  // namespace norvex

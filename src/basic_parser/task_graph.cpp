#include "basic_parser/task_graph.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <variant>

#include "basic_parser/executor.hpp"
#include "core/contract.hpp"

namespace norvex {

namespace detail {

struct GraphNode {
  std::variant<std::monostate, std::move_only_function<void()>, std::move_only_function<void(Runtime&)>> work;
  std::vector<GraphNode*> successors;
  std::size_t predecessors = 0;
  std::size_t index = 0;
};

// One run of a graph. Node jobs hold the state, so it outlives every handle that may be dropped
// meanwhile.
struct GraphRunState : std::enable_shared_from_this<GraphRunState> {
  GraphRunState(ExecutorData& executor, TaskGraph& graph, std::move_only_function<void()> on_done)
      : executor(&executor),
        graph(&graph),
        group(JobGroup::create(executor, JobGroup::Errors::keep)),
        joins(std::make_unique<std::atomic<std::size_t>[]>(graph.nodes_.size())),
        remaining(graph.nodes_.size()),
        on_done(std::move(on_done)) {
    for (const auto& node : graph.nodes_) {
      joins[node->index].store(node->predecessors, std::memory_order_relaxed);
    }
  }
  ~GraphRunState() { group->release(); }

  void start() {
    if (remaining.load() == 0) {
      group->spawn([self = shared_from_this()] { self->complete(); });
      return;
    }
    bool any = false;
    for (const auto& node : graph->nodes_) {
      if (node->predecessors == 0) {
        any = true;
        schedule(node.get());
      }
    }
    NORVEX_POSTCONDITION(any, "a task graph without a task free of predecessors has a cycle");
  }

  void schedule(GraphNode* node) {
    group->spawn([self = shared_from_this(), node] { self->run(*node); });
  }

  void run(GraphNode& node) {
    if (!cancelled.load()) {
      try {
        if (auto* work = std::get_if<1>(&node.work); work && *work) {
          (*work)();
        } else if (auto* runtime_work = std::get_if<2>(&node.work); runtime_work && *runtime_work) {
          run_with_runtime(*executor, *runtime_work);
        }
      } catch (...) {
        if (!failed.exchange(true)) {
          error = std::current_exception();
        }
        cancelled.store(true);
      }
    }
    for (GraphNode* successor : node.successors) {
      if (joins[successor->index].fetch_sub(1) == 1) {
        schedule(successor);
      }
    }
    if (remaining.fetch_sub(1) == 1) {
      complete();
    }
  }

  void complete() noexcept {
    // The graph is free before the callback, which may destroy it.
    graph->running_.store(false);
    graph = nullptr;
    if (on_done) {
      try {
        on_done();
      } catch (const std::exception& e) {
        spdlog::error("Task graph completion failed with: {}", e.what());
      } catch (...) {
        spdlog::error("Task graph completion failed with an unknown exception");
      }
      on_done = nullptr;
    }
    done.store(1);
    done.notify_all();
  }

  ExecutorData* executor;
  TaskGraph* graph;
  JobGroup* group;
  std::unique_ptr<std::atomic<std::size_t>[]> joins;
  std::atomic<std::size_t> remaining;
  std::atomic<bool> cancelled{false};
  // The first task exception; written once by the task that sets `failed`, read after `done`.
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::move_only_function<void()> on_done;
  std::atomic<std::uint32_t> done{0};
};

}  // namespace detail

bool Task::has_work() const noexcept {
  return std::visit(
      [](const auto& work) {
        if constexpr (std::is_same_v<std::decay_t<decltype(work)>, std::monostate>) {
          return false;
        } else {
          return static_cast<bool>(work);
        }
      },
      node_->work);
}

std::size_t Task::num_successors() const noexcept { return node_->successors.size(); }
std::size_t Task::num_predecessors() const noexcept { return node_->predecessors; }
bool Task::has_successor(Task other) const noexcept {
  return std::ranges::find(node_->successors, other.node_) != node_->successors.end();
}

void Task::add_edge(Task from, Task to) {
  NORVEX_PRECONDITION(!from.empty() && !to.empty(), "an edge needs two tasks");
  from.node_->successors.push_back(to.node_);
  ++to.node_->predecessors;
}

void Task::set_static_work(std::move_only_function<void()> work) { node_->work = std::move(work); }
void Task::set_runtime_work(std::move_only_function<void(Runtime&)> work) { node_->work = std::move(work); }

TaskGraph::TaskGraph() = default;

TaskGraph::~TaskGraph() { NORVEX_PRECONDITION(!running_.load(), "a task graph destroyed while it runs"); }

TaskGraph::TaskGraph(TaskGraph&& other) noexcept : nodes_(std::move(other.nodes_)) {
  NORVEX_PRECONDITION(!other.running_.load(), "a task graph moved while it runs");
}

TaskGraph& TaskGraph::operator=(TaskGraph&& other) noexcept {
  NORVEX_PRECONDITION(!running_.load() && !other.running_.load(), "a task graph moved while it runs");
  nodes_ = std::move(other.nodes_);
  return *this;
}

Task TaskGraph::placeholder() {
  NORVEX_PRECONDITION(!running_.load(), "a task graph changed while it runs");
  auto node = std::make_unique<detail::GraphNode>();
  node->index = nodes_.size();
  nodes_.push_back(std::move(node));
  return Task(nodes_.back().get());
}

void TaskGraph::clear() {
  NORVEX_PRECONDITION(!running_.load(), "a task graph changed while it runs");
  nodes_.clear();
}

bool GraphRun::is_ready() const noexcept { return state_ && state_->done.load() != 0; }

bool GraphRun::cancel() const noexcept {
  if (!state_ || state_->done.load() != 0) {
    return false;
  }
  state_->cancelled.store(true);
  return true;
}

void GraphRun::wait() const {
  NORVEX_PRECONDITION(state_ != nullptr, "waiting on an empty run handle");
  detail::GraphRunState& state = *state_;
  if (state.done.load() != 0) {
    return;
  }
  if (state.executor->is_worker()) {
    state.group->run_until([&state] { return state.done.load() != 0; });
    return;
  }
  while (state.done.load() == 0) {
    state.done.wait(0);
  }
}

void GraphRun::get() const {
  wait();
  if (state_->error) {
    std::rethrow_exception(state_->error);
  }
}

GraphRun Executor::run_graph(TaskGraph& graph, std::move_only_function<void()> on_done) const {
  const bool was_running = graph.running_.exchange(true);
  NORVEX_PRECONDITION(!was_running, "a task graph runs once at a time");
  auto state = std::make_shared<detail::GraphRunState>(*data_, graph, std::move(on_done));
  state->start();
  return GraphRun(std::move(state));
}

}  // namespace norvex

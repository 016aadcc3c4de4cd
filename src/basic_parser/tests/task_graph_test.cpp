#include "basic_parser/task_graph.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "basic_parser/executor.hpp"

namespace norvex {
namespace {

using namespace std::chrono_literals;

class TaskGraphWorkers : public ::testing::TestWithParam<std::size_t> {
 protected:
  Executor executor{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Workers, TaskGraphWorkers, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Workers"; });

// Appends names under a lock, so a test can check the order in which tasks ran.
struct Trace {
  std::mutex mutex;
  std::vector<std::string> names;

  void add(std::string name) {
    std::lock_guard lock(mutex);
    names.push_back(std::move(name));
  }
  std::size_t position(const std::string& name) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::ranges::find(names, name) - names.begin());
  }
};

TEST_P(TaskGraphWorkers, EdgesOrderTheTasks) {
  Trace trace;
  TaskGraph graph;
  auto a = graph.emplace([&] { trace.add("a"); });
  auto b = graph.emplace([&] { trace.add("b"); });
  auto c = graph.emplace([&](Runtime& runtime) {
    runtime.silent_async([&] { trace.add("c child"); });
    runtime.corun_all();
    trace.add("c");
  });
  auto d = graph.placeholder();
  auto e = graph.emplace([&] { trace.add("e"); });
  a.precede(b, c);
  d.succeed(b, c);
  e.succeed(d);
  // A doubled edge changes nothing.
  e.succeed(d);
  EXPECT_EQ(graph.size(), 5u);
  EXPECT_FALSE(d.has_work());
  EXPECT_TRUE(c.has_work());
  EXPECT_EQ(a.num_successors(), 2u);
  EXPECT_EQ(e.num_predecessors(), 2u);

  for (int round = 0; round < 3; ++round) {
    trace.names.clear();
    auto run = executor.run_graph(graph);
    run.get();
    EXPECT_TRUE(run.is_ready());
    ASSERT_EQ(trace.names.size(), 5u);
    EXPECT_EQ(trace.position("a"), 0u);
    EXPECT_LT(trace.position("c child"), trace.position("c"));
    EXPECT_EQ(trace.position("e"), 4u);
  }

  // A task's work can be given after the task was made.
  d.work([&] { trace.add("d"); });
  trace.names.clear();
  executor.run_graph(graph).get();
  EXPECT_EQ(trace.position("d"), 4u);
  EXPECT_EQ(trace.position("e"), 5u);
}

TEST_P(TaskGraphWorkers, TheFirstFailureSkipsTasksNotYetStarted) {
  std::atomic<int> after{0};
  TaskGraph graph;
  auto fail = graph.emplace([] { throw std::runtime_error("first"); });
  auto next = graph.emplace([&] { after.fetch_add(1); });
  auto last = graph.emplace([&] { after.fetch_add(1); });
  fail.precede(next);
  next.precede(last);
  auto run = executor.run_graph(graph);
  try {
    run.get();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  EXPECT_EQ(after.load(), 0);
  // A runtime task's failing child fails the task once its siblings are done.
  std::atomic<int> siblings{0};
  TaskGraph with_children;
  with_children.emplace([&](Runtime& runtime) {
    runtime.silent_async([] { throw std::runtime_error("child"); });
    for (int i = 0; i < 5; ++i) {
      runtime.silent_async([&] { siblings.fetch_add(1); });
    }
  });
  EXPECT_THROW(executor.run_graph(with_children).get(), std::runtime_error);
  EXPECT_EQ(siblings.load(), 5);
}

TEST_P(TaskGraphWorkers, CancellingSkipsTasksNotYetStarted) {
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  std::atomic<int> later{0};
  TaskGraph graph;
  auto gate = graph.emplace([&] {
    started = true;
    while (!release.load()) {
      std::this_thread::sleep_for(1ms);
    }
  });
  for (int i = 0; i < 4; ++i) {
    gate.precede(graph.emplace([&] { later.fetch_add(1); }));
  }
  std::atomic<int> callbacks{0};
  auto run = executor.run_graph(graph, [&] { callbacks.fetch_add(1); });
  while (!started.load()) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(run.cancel());
  release = true;
  run.get();  // a cancelled run is no failure
  EXPECT_EQ(later.load(), 0);
  EXPECT_EQ(callbacks.load(), 1);
  EXPECT_FALSE(run.cancel());
}

TEST_P(TaskGraphWorkers, CompletionCallbackRunsBeforeTheRunIsReady) {
  for (bool empty : {true, false}) {
    TaskGraph graph;
    std::atomic<int> tasks{0};
    if (!empty) {
      graph.emplace([&] { tasks.fetch_add(1); });
    }
    std::atomic<bool> called{false};
    std::optional<std::size_t> callback_worker;
    auto run = executor.run_graph(graph, [&] {
      called = true;
      callback_worker = executor.this_worker_id();
    });
    run.wait();
    EXPECT_TRUE(called.load());
    EXPECT_TRUE(callback_worker.has_value());
    EXPECT_EQ(tasks.load(), empty ? 0 : 1);
  }
}

TEST_P(TaskGraphWorkers, RunsStartedAndAwaitedOnWorkers) {
  // Every worker runs a graph and waits for it; the waits run the graphs' own tasks.
  std::atomic<int> total{0};
  std::vector<std::future<void>> outer;
  for (std::size_t i = 0; i < GetParam() * 2; ++i) {
    outer.push_back(executor.async([&] {
      TaskGraph graph;
      auto first = graph.emplace([&] { total.fetch_add(1); });
      for (int k = 0; k < 3; ++k) {
        first.precede(graph.emplace([&](Runtime& runtime) {
          runtime.for_each_index(0, 4, [&](std::size_t) { total.fetch_add(1); });
        }));
      }
      executor.run_graph(graph).get();
    }));
  }
  for (auto& f : outer) {
    f.get();
  }
  EXPECT_EQ(total.load(), static_cast<int>(GetParam()) * 2 * 13);
}

TEST_P(TaskGraphWorkers, CoRunningWaitsRunAnyPendingWork) {
  // A wait for a condition runs graph tasks and runtime children as well as detached tasks.
  auto ready =
      executor
          .async([&](Runtime& runtime) {
            std::atomic<bool> child{false};
            runtime.silent_async([&child] { child = true; });
            executor.corun_until([&child] { return child.load(); });
            TaskGraph graph;
            std::atomic<int> tasks{0};
            graph.emplace([&] { tasks.fetch_add(1); }).precede(graph.emplace([&] { tasks.fetch_add(1); }));
            auto run = executor.run_graph(graph);
            executor.corun_until([&run] { return run.is_ready(); });
            return tasks.load();
          })
          .get();
  EXPECT_EQ(ready, 2);
}

TEST_P(TaskGraphWorkers, AHandleDroppedEarlyLeavesTheRunGoing) {
  std::atomic<int> runs{0};
  TaskGraph graph;
  for (int i = 0; i < 8; ++i) {
    graph.emplace([&] {
      std::this_thread::sleep_for(1ms);
      runs.fetch_add(1);
    });
  }
  std::atomic<bool> done{false};
  executor.run_graph(graph, [&] { done = true; });
  executor.wait_for_all();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(runs.load(), 8);
}

}  // namespace
}  // namespace norvex

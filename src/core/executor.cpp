#include "core/executor.hpp"

#include <spdlog/spdlog.h>

#include <exception>
#include <stdexcept>
#include <string_view>

namespace norvex::coro {

AsyncExecutor::AsyncExecutor(std::string name) : name_(std::move(name)) {}

AsyncExecutor::~AsyncExecutor() = default;

namespace {

void run_logged(Task& task, std::string_view executor) noexcept {
  try {
    task();
  } catch (const std::exception& error) {
    spdlog::error("Task on executor {} failed with: {}", executor, error.what());
  } catch (...) {
    spdlog::error("Task on executor {} failed with an unknown exception", executor);
  }
}

}  // namespace

void AsyncExecutor::run_task(Task& task) const noexcept { run_logged(task, name_); }

// --- InlineExecutor ---------------------------------------------------------------------------------

InlineExecutor::InlineExecutor() : AsyncExecutor("inline") {}

const std::shared_ptr<InlineExecutor>& InlineExecutor::instance() {
  static const std::shared_ptr<InlineExecutor> executor(new InlineExecutor());
  return executor;
}

void InlineExecutor::enqueue(Task task) { run_task(task); }

// --- ManualExecutor ---------------------------------------------------------------------------------

ManualExecutor::ManualExecutor(std::string name) : AsyncExecutor(std::move(name)) {}

ManualExecutor::~ManualExecutor() { shutdown(); }

void ManualExecutor::enqueue(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (!shutdown_) {
      tasks_.push_back(std::move(task));
      queued_.notify_all();
      return;
    }
  }
  task.drop();
}

void ManualExecutor::shutdown() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
    dropped.swap(tasks_);
  }
  for (auto& task : dropped) task.drop();
}

bool ManualExecutor::shutdown_requested() const noexcept {
  std::lock_guard lock(mutex_);
  return shutdown_;
}

bool ManualExecutor::run_one() {
  Task task;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  run_task(task);
  return true;
}

std::size_t ManualExecutor::run_all() {
  std::size_t count = 0;
  while (run_one()) ++count;
  return count;
}

std::size_t ManualExecutor::clear() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(tasks_);
  }
  for (auto& task : dropped) task.drop();
  return dropped.size();
}

std::size_t ManualExecutor::size() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

bool ManualExecutor::wait_for_tasks(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return queued_.wait_for(lock, timeout, [&] { return tasks_.size() >= count; });
}

// --- SerialExecutor ---------------------------------------------------------------------------------

struct SerialExecutor::State : std::enable_shared_from_this<State> {
  State(std::shared_ptr<AsyncExecutor> underlying, const std::string& name)
      : underlying(std::move(underlying)), name(name) {}

  // One step runs one task on the underlying executor and hands on the next step, if any; there is
  // never more than one step in flight, which is what keeps the tasks one at a time and in order.
  class Step final : public Task::Body {
   public:
    explicit Step(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void run() override { state_->run_step(); }
    void drop() noexcept override { state_->drop_all(); }

   private:
    std::shared_ptr<State> state_;
  };

  void enqueue(Task task) {
    bool schedule = false;
    {
      std::lock_guard lock(mutex);
      if (!shutdown) {
        tasks.push_back(std::move(task));
        schedule = !scheduled;
        scheduled = true;
      }
    }
    if (task) {
      task.drop();
      return;
    }
    if (schedule) underlying->enqueue(Task(std::make_unique<Step>(shared_from_this())));
  }

  void run_step() {
    Task task;
    {
      std::lock_guard lock(mutex);
      if (tasks.empty()) {
        scheduled = false;
        return;
      }
      task = std::move(tasks.front());
      tasks.pop_front();
    }
    run_logged(task, name);
    bool more = false;
    {
      std::lock_guard lock(mutex);
      more = !tasks.empty();
      scheduled = more;
    }
    if (more) underlying->enqueue(Task(std::make_unique<Step>(shared_from_this())));
  }

  void drop_all() noexcept {
    std::deque<Task> dropped;
    {
      std::lock_guard lock(mutex);
      dropped.swap(tasks);
      scheduled = false;
    }
    for (auto& task : dropped) task.drop();
  }

  std::shared_ptr<AsyncExecutor> underlying;
  std::string name;
  mutable std::mutex mutex;
  std::deque<Task> tasks;
  bool scheduled = false;
  bool shutdown = false;
};

SerialExecutor::SerialExecutor(std::shared_ptr<AsyncExecutor> underlying, std::string name)
    : AsyncExecutor(std::move(name)) {
  if (!underlying) throw std::invalid_argument("SerialExecutor - given executor is null.");
  state_ = std::make_shared<State>(std::move(underlying), this->name());
}

SerialExecutor::~SerialExecutor() { shutdown(); }

void SerialExecutor::enqueue(Task task) { state_->enqueue(std::move(task)); }

void SerialExecutor::shutdown() {
  {
    std::lock_guard lock(state_->mutex);
    state_->shutdown = true;
  }
  state_->drop_all();
}

bool SerialExecutor::shutdown_requested() const noexcept {
  std::lock_guard lock(state_->mutex);
  return state_->shutdown;
}

const std::shared_ptr<AsyncExecutor>& SerialExecutor::underlying() const noexcept {
  return state_->underlying;
}

}  // namespace norvex::coro

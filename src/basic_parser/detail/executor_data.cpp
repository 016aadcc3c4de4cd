#include "basic_parser/detail/executor_data.hpp"

#include <spdlog/spdlog.h>

#include <thread>
#include <utility>

#include "core/contract.hpp"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

// libstdc++ is not built for ThreadSanitizer: an exception shared through std::exception_ptr (a
// task's failure delivered through a future) is freed by whichever thread drops the last
// reference, after a count kept inside the library where the sanitizer cannot see it.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libstdc++.so.6\n"; }
#endif

namespace norvex::detail {
namespace {

// The arena hands a pump to a worker through oneTBB, which ThreadSanitizer cannot see into; these
// tell it that everything done before the request happens before the pump runs.
void hand_over(void* context) noexcept {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(context);
#else
  (void)context;
#endif
}

void take_over(void* context) noexcept {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(context);
#else
  (void)context;
#endif
}

struct WorkerContext {
  const ExecutorData* executor = nullptr;
  std::size_t slot = 0;
};

// Set while a pump runs: which pool's worker this thread is, and its number there.
thread_local WorkerContext current_worker;

class WorkerScope {
 public:
  WorkerScope(const ExecutorData* executor, std::size_t slot) noexcept
      : previous_(std::exchange(current_worker, WorkerContext{executor, slot})) {}
  ~WorkerScope() { current_worker = previous_; }
  WorkerScope(const WorkerScope&) = delete;
  WorkerScope& operator=(const WorkerScope&) = delete;

 private:
  WorkerContext previous_;
};

void pump(void* context, std::size_t slot) noexcept {
  take_over(context);
  static_cast<ExecutorData*>(context)->pump(slot);
}

void log_detached_failure(const std::exception_ptr& error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    spdlog::error("Detached task failed with: {}", e.what());
  } catch (...) {
    spdlog::error("Detached task failed with an unknown exception");
  }
}

}  // namespace

JobGroup* JobGroup::create(ExecutorData& executor, Errors errors) { return new JobGroup(executor, errors); }

void JobGroup::release() noexcept {
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
  }
}

void JobGroup::spawn(Job job) {
  pending_.fetch_add(1);
  try {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  } catch (...) {
    pending_.fetch_sub(1);
    throw;
  }
  bump();
  executor_->job_queued(*this);
}

bool JobGroup::has_queued() noexcept {
  std::lock_guard lock(mutex_);
  return !jobs_.empty();
}

bool JobGroup::run_one() {
  Job job;
  {
    std::lock_guard lock(mutex_);
    if (jobs_.empty()) {
      return false;
    }
    job = std::move(jobs_.front());
    jobs_.pop_front();
  }
  std::exception_ptr error;
  try {
    job();
  } catch (...) {
    error = std::current_exception();
  }
  // The job's captures go before anyone can see it finished.
  job = nullptr;
  finish(std::move(error));
  return true;
}

void JobGroup::finish(std::exception_ptr error) noexcept {
  if (error) {
    if (errors_ == Errors::keep) {
      std::lock_guard lock(mutex_);
      if (!first_error_) {
        first_error_ = std::move(error);
      }
    } else {
      log_detached_failure(error);
    }
  }
  pending_.fetch_sub(1);
  bump();
  executor_->progress();
}

void JobGroup::bump() noexcept {
  events_.fetch_add(1);
  if (sleepers_.load() != 0) {
    events_.notify_all();
  }
}

void JobGroup::sleep(std::uint32_t seen) noexcept {
  sleepers_.fetch_add(1);
  events_.wait(seen);
  sleepers_.fetch_sub(1);
}

void JobGroup::run_until(fs::FunctionRef<bool()> done) {
  while (!done()) {
    if (run_one()) {
      continue;
    }
    const std::uint32_t seen = events_.load();
    if (done()) {
      return;
    }
    if (has_queued()) {
      continue;
    }
    sleep(seen);
  }
}

void JobGroup::join() {
  run_until([this] { return pending_.load() == 0; });
  std::exception_ptr error;
  {
    std::lock_guard lock(mutex_);
    error = std::exchange(first_error_, nullptr);
  }
  if (error) {
    std::rethrow_exception(error);
  }
}

ExecutorData::ExecutorData(std::size_t workers)
    : arena_(workers), detached_(JobGroup::create(*this, JobGroup::Errors::log)) {}

ExecutorData::~ExecutorData() {
  wait_for_all();
  detached_->release();
}

std::optional<std::size_t> ExecutorData::worker_index() const noexcept {
  if (current_worker.executor == this) {
    return current_worker.slot;
  }
  return std::nullopt;
}

bool ExecutorData::run_token() {
  JobGroup* group = nullptr;
  {
    std::lock_guard lock(tokens_mutex_);
    if (tokens_.empty()) {
      return false;
    }
    group = tokens_.front();
    tokens_.pop_front();
  }
  // The group's owner may have run the job already; then the token has nothing left to do.
  group->run_one();
  group->release();
  return true;
}

void ExecutorData::pump(std::size_t slot) noexcept {
  // oneTBB gives an arena at least two slots; with one worker allowed in at a time, whichever slot
  // it takes is worker 0.
  if (workers() == 1) {
    slot = 0;
  }
  NORVEX_PRECONDITION(slot < workers(), "worker slot {} of a pool of {}", slot, workers());
  {
    WorkerScope scope(this, slot);
    run_token();
  }
  pump_finished();
}

void ExecutorData::corun_until(fs::FunctionRef<bool()> done) {
  const bool worker = is_worker();
  while (!done()) {
    if (worker && run_token()) {
      continue;
    }
    const std::uint32_t seen = epoch_.load();
    if (done()) {
      return;
    }
    bool queued = false;
    if (worker) {
      std::lock_guard lock(tokens_mutex_);
      queued = !tokens_.empty();
    }
    if (queued) {
      continue;
    }
    sleepers_.fetch_add(1);
    epoch_.wait(seen);
    sleepers_.fetch_sub(1);
  }
}

void ExecutorData::wait_for_all() {
  NORVEX_PRECONDITION(!is_worker(), "a worker cannot wait for all work of its own pool");
  std::unique_lock lock(pumps_mutex_);
  pumps_idle_.wait(lock, [this] { return pumps_ == 0; });
}

void ExecutorData::job_queued(JobGroup& group) {
  group.retain();
  try {
    std::lock_guard lock(tokens_mutex_);
    tokens_.push_back(&group);
  } catch (...) {
    group.release();
    throw;
  }
  // Co-running waits may take the new work.
  progress();
  {
    std::lock_guard lock(pumps_mutex_);
    ++pumps_;
  }
  hand_over(this);
  try {
    arena_.enqueue(&norvex::detail::pump, this);
  } catch (...) {
    // The token stays: the group's owner or a co-running wait still runs the job.
    pump_finished();
    throw;
  }
}

void ExecutorData::pump_finished() noexcept {
  std::lock_guard lock(pumps_mutex_);
  if (--pumps_ == 0) {
    pumps_idle_.notify_all();
  }
}

void ExecutorData::progress() noexcept {
  epoch_.fetch_add(1);
  if (sleepers_.load() != 0) {
    epoch_.notify_all();
  }
}

void release_executor_data(ExecutorData* data) noexcept {
  if (data->is_worker()) {
    try {
      std::thread([data] { delete data; }).detach();
    } catch (...) {
      // Without a thread to wait on, the pool stays alive: waiting here would wait for itself.
    }
    return;
  }
  delete data;
}

}  // namespace norvex::detail

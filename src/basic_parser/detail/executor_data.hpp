// The insides of an `Executor`: the worker arena, the job groups whose queues the workers drain,
// the identity of the calling worker, and the co-running waits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

#include "basic_parser/detail/worker_arena.hpp"
#include "fs/function_ref.hpp"

namespace norvex::detail {

using Job = std::move_only_function<void()>;

class ExecutorData;

// A queue of jobs and the count of those not yet finished. Every spawned job also leaves a token in
// its pool's queue of work, and each pump or co-running wait that takes a token runs one job of that
// group, so idle workers help. The owner of a group drains it itself while it waits (`join`), running
// nothing else meanwhile, so such a wait never picks up unrelated work that holds it up.
// Reference-counted: the owner and each token hold one reference.
class JobGroup {
 public:
  // What happens to an exception that escapes a job: kept for `join` to rethrow (the first of a
  // batch), or logged, for detached work that nobody waits for.
  enum class Errors : bool { keep, log };

  static JobGroup* create(ExecutorData& executor, Errors errors);
  void retain() noexcept { references_.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept;

  ExecutorData& executor() const noexcept { return *executor_; }

  // Queues the job; never waits.
  void spawn(Job job);
  // Runs one queued job on the calling thread; false when none was queued.
  bool run_one();
  // Runs queued jobs until every job spawned so far, and every job those spawn, has finished; sleeps
  // while other workers finish theirs. Then rethrows the first exception of the batch, if any.
  void join();
  // Waits like `join` but stops as soon as `done` holds; rethrows nothing. `done` must become true
  // through jobs of this group.
  void run_until(fs::FunctionRef<bool()> done);

 private:
  JobGroup(ExecutorData& executor, Errors errors) : executor_(&executor), errors_(errors) {}
  bool has_queued() noexcept;
  // Sleeps until a job of this group finishes or is queued, unless `seen` is already stale.
  void sleep(std::uint32_t seen) noexcept;
  void finish(std::exception_ptr error) noexcept;
  void bump() noexcept;

  ExecutorData* executor_;
  Errors errors_;
  std::atomic<std::size_t> references_{1};
  std::mutex mutex_;
  std::deque<Job> jobs_;            // guarded by mutex_
  std::exception_ptr first_error_;  // guarded by mutex_
  std::atomic<std::size_t> pending_{0};
  std::atomic<std::uint32_t> events_{0};
  std::atomic<std::uint32_t> sleepers_{0};
};

// One pool of workers. Destroying it waits until every job ever spawned on it has finished and no
// pump is left in the arena.
class ExecutorData {
 public:
  explicit ExecutorData(std::size_t workers);
  ~ExecutorData();
  ExecutorData(const ExecutorData&) = delete;
  ExecutorData& operator=(const ExecutorData&) = delete;

  std::size_t workers() const noexcept { return arena_.workers(); }
  // Detached work: jobs nobody joins; what escapes them is logged.
  JobGroup& detached() const noexcept { return *detached_; }

  // The calling thread's number among this pool's workers; none for any other thread.
  std::optional<std::size_t> worker_index() const noexcept;
  bool is_worker() const noexcept { return worker_index().has_value(); }

  // On a worker, runs any queued work of the pool until `done` holds, sleeping while there is none;
  // on any other thread, sleeps until it holds. `done` must become true through jobs of this pool.
  void corun_until(fs::FunctionRef<bool()> done);
  // Blocks until no job is queued or running. Not from a worker of this pool.
  void wait_for_all();

  // Called by groups: a job was queued in `group`; one job finished, which may have made some
  // co-running wait's condition true.
  void job_queued(JobGroup& group);
  void progress() noexcept;

  // Takes one token and runs one job of its group; false when there was no token.
  bool run_token();
  // The pump's side: one token's worth of work on a worker, then the pump is done.
  void pump(std::size_t slot) noexcept;

 private:
  void pump_finished() noexcept;

  WorkerArena arena_;
  JobGroup* detached_;
  // One entry, holding a reference, per job queued in any group and not yet claimed.
  std::mutex tokens_mutex_;
  std::deque<JobGroup*> tokens_;
  std::atomic<std::uint32_t> epoch_{0};
  std::atomic<std::uint32_t> sleepers_{0};
  // The pumps handed to the arena and not yet finished; guarded by a mutex so that the last
  // pump's notification cannot outlive this object.
  std::mutex pumps_mutex_;
  std::condition_variable pumps_idle_;
  std::size_t pumps_ = 0;
};

// Releases the last handle of a pool: on a thread of another pool or outside any, waits for its work
// and destroys it; on one of its own workers, which the pool could not wait for, hands both to a
// new thread.
void release_executor_data(ExecutorData* data) noexcept;

}  // namespace norvex::detail

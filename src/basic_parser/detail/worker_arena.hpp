// The one place that hands work to oneTBB: an arena of worker threads drawn from the process-wide
// oneTBB pool, and the process-wide limit that lets all arenas together have as many workers as
// they ask for.
#pragma once

#include <cstddef>
#include <memory>

namespace norvex::detail {

// Runs one unit of pool work on a worker; `slot` is the worker's number within its arena, below the
// arena's worker count. Must not throw.
using PumpFunction = void (*)(void* context, std::size_t slot) noexcept;

class WorkerArena {
 public:
  explicit WorkerArena(std::size_t workers);
  ~WorkerArena();
  WorkerArena(const WorkerArena&) = delete;
  WorkerArena& operator=(const WorkerArena&) = delete;

  std::size_t workers() const noexcept { return workers_; }

  // Asks for one call of `pump(context, slot)` on a worker of this arena. Returns at once from any
  // thread, a worker of this or another arena included.
  void enqueue(PumpFunction pump, void* context);

 private:
  struct Impl;
  std::size_t workers_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace norvex::detail

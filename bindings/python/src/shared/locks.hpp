#pragma once

// The Python handles of lock-protected values: `SharedMutex` holds a value's Python object with its
// lock, `WriteLocked` is the context manager that holds that lock for a `with` block.

#include <nanobind/nanobind.h>

#include <memory>
#include <optional>
#include <span>

#include "core/shared_mutex.hpp"

namespace norvex::py {

namespace nb = nanobind;

// Garbage-collection hooks of a protected value that holds Python references of its own; both
// empty for values that hold none.
struct GcHooks {
  int (*traverse)(nb::handle value, visitproc visit, void* arg) = nullptr;
  void (*clear)(nb::handle value) = nullptr;
};

inline constexpr GcHooks no_gc_hooks{};

// Python `SharedMutex`.
struct SharedMutexPtr {
  // Keeps the native lock-holding object alive; empty when its lifetime is managed elsewhere.
  std::shared_ptr<void> owner;
  // The Python object of the protected value.
  nb::object value;
  SharedMutexRef lock;
  const GcHooks* hooks = &no_gc_hooks;
};

// Python `WriteLocked`: holds `lock` exclusively between `__enter__` and `__exit__`, and releases
// it when discarded inside the block.
class WriteLocked {
 public:
  WriteLocked(nb::object value, SharedMutexRef lock) : value_(std::move(value)), lock_(lock) {}
  WriteLocked(WriteLocked&& other) noexcept;
  WriteLocked& operator=(WriteLocked&&) = delete;
  WriteLocked(const WriteLocked&) = delete;
  WriteLocked& operator=(const WriteLocked&) = delete;
  ~WriteLocked();

  // Acquires the lock unless this object holds it already, and returns the value. A wait for a lock
  // that another thread holds releases the interpreter lock, so that thread can go on and release
  // it. Entering a blocking lock that this thread already holds through another `WriteLocked` would
  // wait forever and raises `RuntimeError` instead.
  nb::object enter();
  // Releases the lock if this object holds it.
  void exit() noexcept;

  bool held() const noexcept { return guard_.has_value(); }

 private:
  struct Guard {
    nb::object value;
    const SharedMutexRef* lock;
    bool locked;
  };

  nb::object value_;
  SharedMutexRef lock_;
  std::optional<Guard> guard_;
};

// Whether the calling thread holds `lock` through a `WriteLocked`, for operations that take a
// document's lock themselves and would otherwise wait for this thread forever.
bool held_by_this_thread(const SharedMutexRef& lock) noexcept;
// The blocking locks that the calling thread holds through `WriteLocked` objects.
std::span<const void* const> locks_held_by_this_thread() noexcept;
// Whether another thread holds a lock through a `WriteLocked`: that thread needs the interpreter lock to
// get to the end of its block, so native work that may wait for such a lock must not keep it meanwhile.
bool held_by_other_threads() noexcept;

// Whether acquiring `lock` can wait at all: false for the no-op lock of single-threaded objects.
bool can_block(const SharedMutexRef& lock) noexcept;

}  // namespace norvex::py

// `SharedMutex`, `WriteLocked` and the type variable `U`.
#include "shared/locks.hpp"

#include <nanobind/stl/optional.h>

#include <algorithm>
#include <atomic>
#include <typeinfo>
#include <vector>

#include "binders.hpp"

namespace norvex::py {

namespace {

// The blocking locks that this thread holds through `WriteLocked`, one entry per hold.
thread_local std::vector<const void*> held_locks;
// The holds of all threads. A hold counts from the moment its lock is taken, before the holder waits for
// the interpreter lock again, so a thread that keeps the interpreter lock can tell that it must let go.
std::atomic<std::size_t> all_holds{0};

void record_hold(const void* lock) {
  held_locks.push_back(lock);
  all_holds.fetch_add(1);
}

// A hold ends on the thread that releases it, which is the holder's unless the `WriteLocked` went to
// another thread.
void forget_hold(const void* lock) noexcept {
  all_holds.fetch_sub(1);
  auto it = std::find(held_locks.rbegin(), held_locks.rend(), lock);
  if (it != held_locks.rend()) held_locks.erase(std::next(it).base());
}

int shared_mutex_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  if (!nb::inst_ready(self)) return 0;
  auto* mutex = nb::inst_ptr<SharedMutexPtr>(self);
  if (mutex->hooks->traverse == nullptr) {
    Py_VISIT(mutex->value.ptr());
    return 0;
  }
  mutex->lock.lock();
  int result = 0;
  if (PyObject* value = mutex->value.ptr(); value != nullptr) result = visit(value, arg);
  if (result == 0) result = mutex->hooks->traverse(mutex->value, visit, arg);
  mutex->lock.unlock();
  return result;
}

int shared_mutex_clear(PyObject* self) {
  if (!nb::inst_ready(self)) return 0;
  auto* mutex = nb::inst_ptr<SharedMutexPtr>(self);
  if (mutex->hooks->clear == nullptr) {
    mutex->owner.reset();
    mutex->value.reset();
    return 0;
  }
  mutex->lock.lock();
  mutex->hooks->clear(mutex->value);
  mutex->lock.unlock();
  return 0;
}

PyType_Slot shared_mutex_slots[] = {{Py_tp_traverse, reinterpret_cast<void*>(shared_mutex_traverse)},
                                    {Py_tp_clear, reinterpret_cast<void*>(shared_mutex_clear)},
                                    {0, nullptr}};

}  // namespace

bool held_by_this_thread(const SharedMutexRef& lock) noexcept {
  return std::find(held_locks.begin(), held_locks.end(), lock.native()) != held_locks.end();
}

std::span<const void* const> locks_held_by_this_thread() noexcept { return held_locks; }

bool held_by_other_threads() noexcept { return all_holds.load() > held_locks.size(); }

bool can_block(const SharedMutexRef& lock) noexcept { return lock.mutex_type() != typeid(noop_mutex); }

WriteLocked::WriteLocked(WriteLocked&& other) noexcept
    : value_(std::move(other.value_)), lock_(other.lock_), guard_(std::move(other.guard_)) {
  other.guard_.reset();
  if (guard_) guard_->lock = &lock_;
}

WriteLocked::~WriteLocked() { exit(); }

nb::object WriteLocked::enter() {
  if (!guard_) {
    const bool blocking = can_block(lock_);
    if (blocking && held_by_this_thread(lock_)) {
      throw std::runtime_error("Cannot lock: this thread already holds the lock through another WriteLocked");
    }
    if (lock_.try_lock()) {
      if (blocking) record_hold(lock_.native());
    } else {
      nb::gil_scoped_release release;
      lock_.lock();
      record_hold(lock_.native());
    }
    guard_.emplace(Guard{value_, &lock_, true});
  }
  return value_;
}

void WriteLocked::exit() noexcept {
  if (!guard_) return;
  if (guard_->locked) {
    if (can_block(*guard_->lock)) forget_hold(guard_->lock->native());
    guard_->lock->unlock();
  }
  guard_.reset();
}

void bind_locks(nb::module_& core) {
  nb::module_ typing = nb::module_::import_("typing");
  core.attr("U") = typing.attr("TypeVar")("U", nb::arg("covariant") = true);

  nb::class_<WriteLocked>(core, "WriteLocked", nb::sig("class WriteLocked(typing.Generic[U])"),
                          nb::is_generic(),
                          R"doc(
    A context manager for managing lock acquiry and release.

    Use it as ``with mutex.lock() as data: ...``; the lock is released at the end of the scope.
    )doc")
      .def("__enter__", &WriteLocked::enter, nb::sig("def __enter__(self) -> U"))
      .def(
          "__exit__",
          [](WriteLocked& self, std::optional<nb::type_object>, nb::object, nb::object) { self.exit(); },
          nb::arg("exc_type").none(), nb::arg("exc").none(), nb::arg("traceback").none(),
          nb::sig("def __exit__(self, exc_type: type[BaseException] | None, exc: BaseException | None, "
                  "traceback: types.TracebackType | None) -> None"));

  nb::class_<SharedMutexPtr>(core, "SharedMutex", nb::sig("class SharedMutex(typing.Generic[U])"),
                             nb::is_generic(), nb::type_slots(shared_mutex_slots), "A mutex-protected data")
      .def(
          "lock", [](const SharedMutexPtr& self) { return WriteLocked(self.value, self.lock); },
          nb::keep_alive<0, 1>(), nb::sig("def lock(self) -> WriteLocked[U]"),
          R"doc(
          Acquire access to the protected data.

          .. code-block:: python

              with mutex.lock() as data:
                  ...
          )doc");
}

}  // namespace norvex::py

// Values paired with a type-erased lock. A `SharedMutexRef` is two pointers, the lock and a table of
// its operations, so single-threaded objects (`noop_mutex`) and shared ones (`std::shared_mutex`) travel
// as the same type and callers lock them the same way.
#pragma once

#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace norvex {

// The lock of objects used by one thread only: every operation does nothing and every try succeeds.
struct noop_mutex {
  void lock() noexcept {}
  void unlock() noexcept {}
  bool try_lock() noexcept { return true; }
  void lock_shared() noexcept {}
  void unlock_shared() noexcept {}
  bool try_lock_shared() noexcept { return true; }
};

// The operations of one lock type, each called with the lock's address.
struct LockOperations {
  void (*lock)(void*);
  void (*unlock)(void*);
  bool (*try_lock)(void*);
  void (*lock_shared)(void*);
  void (*unlock_shared)(void*);
  bool (*try_lock_shared)(void*);
  const std::type_info& (*mutex_type)() noexcept;
};

namespace detail {

template <class M>
inline constexpr LockOperations lock_operations_of{
    [](void* m) { static_cast<M*>(m)->lock(); },
    [](void* m) { static_cast<M*>(m)->unlock(); },
    [](void* m) { return static_cast<M*>(m)->try_lock(); },
    [](void* m) { static_cast<M*>(m)->lock_shared(); },
    [](void* m) { static_cast<M*>(m)->unlock_shared(); },
    [](void* m) { return static_cast<M*>(m)->try_lock_shared(); },
    []() noexcept -> const std::type_info& { return typeid(M); },
};

}  // namespace detail

class SharedMutexRef {
 public:
  // The process-wide no-op lock, for objects without a lock of their own.
  SharedMutexRef() noexcept : SharedMutexRef(noop_instance()) {}

  template <class M>
  requires(!std::is_same_v<std::remove_cv_t<M>, SharedMutexRef>) explicit SharedMutexRef(M& mutex) noexcept
      : mutex_(&mutex), operations_(&detail::lock_operations_of<M>) {}

  SharedMutexRef(void* mutex, const LockOperations& operations) noexcept
      : mutex_(mutex), operations_(&operations) {}

  void lock() const { operations_->lock(mutex_); }
  void unlock() const { operations_->unlock(mutex_); }
  bool try_lock() const { return operations_->try_lock(mutex_); }
  void lock_shared() const { operations_->lock_shared(mutex_); }
  void unlock_shared() const { operations_->unlock_shared(mutex_); }
  bool try_lock_shared() const { return operations_->try_lock_shared(mutex_); }

  const std::type_info& mutex_type() const noexcept { return operations_->mutex_type(); }
  void* native() const noexcept { return mutex_; }
  const LockOperations& operations() const noexcept { return *operations_; }

  friend bool operator==(const SharedMutexRef&, const SharedMutexRef&) = default;

 private:
  static noop_mutex& noop_instance() noexcept {
    static noop_mutex instance;
    return instance;
  }

  void* mutex_;
  const LockOperations* operations_;
};

// Holds a lock on a value for its lifetime: exclusive when `Shared` is false, shared otherwise.
template <class T, bool Shared>
class LockGuard {
 public:
  using value_type = std::conditional_t<Shared, const T, T>;

  LockGuard(value_type& value, SharedMutexRef mutex, std::adopt_lock_t) noexcept
      : value_(&value), mutex_(mutex), owns_(true) {}
  LockGuard(LockGuard&& other) noexcept
      : value_(other.value_), mutex_(other.mutex_), owns_(std::exchange(other.owns_, false)) {}
  LockGuard& operator=(LockGuard&& other) noexcept {
    if (this != &other) {
      release();
      value_ = other.value_;
      mutex_ = other.mutex_;
      owns_ = std::exchange(other.owns_, false);
    }
    return *this;
  }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  ~LockGuard() { release(); }

  value_type& operator*() const noexcept { return *value_; }
  value_type* operator->() const noexcept { return value_; }
  value_type& get() const noexcept { return *value_; }
  bool owns_lock() const noexcept { return owns_; }

  // Gives the lock back early; the guard no longer grants access afterwards.
  void unlock() { release(); }

 private:
  void release() {
    if (std::exchange(owns_, false)) {
      if constexpr (Shared) {
        mutex_.unlock_shared();
      } else {
        mutex_.unlock();
      }
    }
  }

  value_type* value_;
  SharedMutexRef mutex_;
  bool owns_;
};

// A value together with the lock that guards it.
template <class T, class R = SharedMutexRef>
class SharedMutex {
 public:
  using WriteGuard = LockGuard<T, false>;
  using ReadGuard = LockGuard<T, true>;

  SharedMutex() = default;
  SharedMutex(T value, R mutex) : value_(std::move(value)), mutex_(mutex) {}

  WriteGuard lock() {
    mutex_.lock();
    return WriteGuard(value_, mutex_, std::adopt_lock);
  }
  ReadGuard lock_shared() const {
    mutex_.lock_shared();
    return ReadGuard(value_, mutex_, std::adopt_lock);
  }
  std::optional<WriteGuard> try_lock() {
    if (!mutex_.try_lock()) return std::nullopt;
    return std::optional<WriteGuard>(std::in_place, value_, mutex_, std::adopt_lock);
  }
  std::optional<ReadGuard> try_lock_shared() const {
    if (!mutex_.try_lock_shared()) return std::nullopt;
    return std::optional<ReadGuard>(std::in_place, value_, mutex_, std::adopt_lock);
  }

  const R& mutex() const noexcept { return mutex_; }
  // The value without taking the lock, for callers that hold it already or own the value alone.
  T& unsafe_get() noexcept { return value_; }
  const T& unsafe_get() const noexcept { return value_; }

 private:
  T value_{};
  R mutex_{};
};

}  // namespace norvex

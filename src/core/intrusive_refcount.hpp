#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <utility>

#include "core/contract.hpp"

namespace gsl {
template <class T>
class not_null;
}

namespace norvex {

// Base of objects that carry their own reference count, so that a raw pointer can be turned
// back into an owning handle and a handle is one pointer wide. A new object starts with
// count 1, which belongs to its creator.
class AtomicIntrusiveBase {
 public:
  AtomicIntrusiveBase() noexcept = default;
  // A copy is a new object with its own single owner; assignment leaves the count alone.
  AtomicIntrusiveBase(const AtomicIntrusiveBase&) noexcept {}
  AtomicIntrusiveBase& operator=(const AtomicIntrusiveBase&) noexcept { return *this; }
  virtual ~AtomicIntrusiveBase() = default;

  void inc_ref() const noexcept { count.fetch_add(1, std::memory_order_relaxed); }

  // True exactly when the caller released the last reference and must delete the object.
  // The underflow check rides on the value the decrement itself read.
  bool dec_ref() const noexcept {
    const std::uint64_t count = this->count.fetch_sub(1, std::memory_order_acq_rel);
    NORVEX_PRECONDITION(count != 0, "Reference counter underflow!");
    return count == 1;
  }

  std::uint64_t use_count() const noexcept { return count.load(std::memory_order_acquire); }

 private:
  mutable std::atomic<std::uint64_t> count{1};
};

struct AdoptRef {
  explicit AdoptRef() = default;
};
struct ShareRef {
  explicit ShareRef() = default;
};
// Takes over the creator's unit of count, as right after `new`.
inline constexpr AdoptRef adopt_ref{};
// Adds a unit of count to a live object.
inline constexpr ShareRef share_ref{};

// Owning handle to an `AtomicIntrusiveBase`-derived object; a non-null `Ref` owns exactly one
// unit of the object's count.
template <class T>
class Ref {
 public:
  using element_type = T;

  constexpr Ref() noexcept = default;
  constexpr Ref(std::nullptr_t) noexcept {}
  Ref(AdoptRef, T* pointer) noexcept : ptr_(pointer) {}
  Ref(ShareRef, T* pointer) noexcept : ptr_(pointer) {
    if (ptr_ != nullptr) {
      ptr_->inc_ref();
    }
  }
  explicit Ref(T& object) noexcept : ptr_(&object) { ptr_->inc_ref(); }
  template <class P>
  requires std::is_convertible_v<P, T*> Ref(const gsl::not_null<P>& pointer)
  noexcept : ptr_(pointer.get()) {
    if (ptr_ == nullptr) {
      std::terminate();
    }
    ptr_->inc_ref();
  }

  Ref(const Ref& other) noexcept : ptr_(other.ptr_) {
    if (ptr_ != nullptr) {
      ptr_->inc_ref();
    }
  }
  Ref(Ref&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
  noexcept : Ref(share_ref, other.get()) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(Ref<U>&& other)
  noexcept : ptr_(other.release()) {}

  ~Ref() { reset(); }

  Ref& operator=(const Ref& other) noexcept {
    if (ptr_ != other.ptr_) {
      reset();
      ptr_ = other.ptr_;
      if (ptr_ != nullptr) {
        ptr_->inc_ref();
      }
    }
    return *this;
  }
  Ref& operator=(Ref&& other) noexcept {
    if (ptr_ != other.ptr_) {
      reset();
      ptr_ = std::exchange(other.ptr_, nullptr);
    }
    return *this;
  }
  Ref& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }

  void reset() noexcept {
    if (T* pointer = std::exchange(ptr_, nullptr); pointer != nullptr && pointer->dec_ref()) {
      delete pointer;
    }
  }

  // Hands the unit of count to the caller.
  [[nodiscard]] T* release() noexcept { return std::exchange(ptr_, nullptr); }

  T* get() const noexcept { return ptr_; }
  T* operator->() const noexcept { return ptr_; }
  T& operator*() const noexcept { return *ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

  void swap(Ref& other) noexcept { std::swap(ptr_, other.ptr_); }
  friend void swap(Ref& a, Ref& b) noexcept { a.swap(b); }

  template <class U>
  friend bool operator==(const Ref& a, const Ref<U>& b) noexcept {
    return a.get() == b.get();
  }
  friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.ptr_ == nullptr; }

 private:
  T* ptr_ = nullptr;
};

// Creates an object and adopts its initial count.
template <class T, class... Args>
Ref<T> make_ref(Args&&... args) {
  return Ref<T>(adopt_ref, new T(std::forward<Args>(args)...));
}

}  // namespace norvex

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/contract.hpp"

namespace norvex::detail {

// A node header: owned by the stack while pushed, by the borrower while popped. `next` is
// atomic because a concurrent pop may read it from a node that another thread has just taken.
struct BasicNode {
  std::atomic<BasicNode*> next{nullptr};
};

// An unbounded lock-free stack of nodes. The head is paired with a change counter and both
// are exchanged together, so a node that is popped and pushed back while another pop sits
// between its read and its exchange cannot make that exchange succeed with a stale `next`.
// Node memory must stay readable while the stack lives (owners never free a node that a
// concurrent pop might still be reading; see `LockFreePool`).
class LockFreeStackStorage {
 public:
  static constexpr std::uint64_t unbounded = ~std::uint64_t{0};

  explicit LockFreeStackStorage(std::uint64_t capacity = unbounded) noexcept : capacity_(capacity) {}
  LockFreeStackStorage(LockFreeStackStorage&& other) noexcept;
  LockFreeStackStorage(const LockFreeStackStorage&) = delete;
  LockFreeStackStorage& operator=(const LockFreeStackStorage&) = delete;
  LockFreeStackStorage& operator=(LockFreeStackStorage&&) = delete;

  std::uint64_t capacity() const noexcept { return capacity_; }
  void set_capacity(std::uint64_t capacity) noexcept { capacity_ = capacity; }
  // A hint while other threads push and pop: it is changed after the head.
  std::uint64_t size() const noexcept { return size_.load(std::memory_order_relaxed); }

  void push(BasicNode* node);
  [[nodiscard]] BasicNode* pop() noexcept;

 private:
  struct alignas(16) Head {
    BasicNode* node = nullptr;
    std::uint64_t version = 0;
  };

  Head head_;
  std::atomic<std::uint64_t> size_{0};
  std::uint64_t capacity_;
};

}  // namespace norvex::detail

namespace norvex {

// A stack whose nodes each own one `T` allocated with `Alloc`.
template <class T, class Alloc = std::allocator<T>>
class LockFreeStack : public detail::LockFreeStackStorage {
 public:
  struct Node : detail::BasicNode {
    T* object = nullptr;
  };

  explicit LockFreeStack(std::uint64_t capacity = unbounded, const Alloc& alloc = Alloc())
      : LockFreeStackStorage(capacity), alloc_(alloc) {}
  LockFreeStack(LockFreeStack&&) noexcept = default;

  ~LockFreeStack() {
    while (auto* node = static_cast<Node*>(pop())) {
      destroy_object(node->object);
      delete node;
    }
  }

  Node* pop_node() noexcept { return static_cast<Node*>(pop()); }

  template <class... Args>
  T* create_object(Args&&... args) {
    using Traits = std::allocator_traits<Alloc>;
    T* object = Traits::allocate(alloc_, 1);
    try {
      Traits::construct(alloc_, object, std::forward<Args>(args)...);
    } catch (...) {
      Traits::deallocate(alloc_, object, 1);
      throw;
    }
    return object;
  }

  void destroy_object(T* object) noexcept {
    if (object != nullptr) {
      using Traits = std::allocator_traits<Alloc>;
      Traits::destroy(alloc_, object);
      Traits::deallocate(alloc_, object, 1);
    }
  }

 private:
  [[no_unique_address]] Alloc alloc_;
};

}  // namespace norvex

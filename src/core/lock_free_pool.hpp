#pragma once

#include <functional>

#include "core/intrusive_refcount.hpp"
#include "core/lock_free_stack.hpp"

namespace norvex {

// A bounded pool of reusable objects, borrowed and given back without a lock. The stack is
// reference counted and every handle holds a reference, so an object given back after its
// pool was destroyed still finds a live stack.
template <class T, class Alloc = std::allocator<T>>
class LockFreePool {
 public:
  using Factory = std::function<T*(LockFreeStack<T, Alloc>&)>;

  // The stack of idle objects. Nodes whose objects were dropped because the pool was full are
  // kept on `spare_nodes` and reused, never freed while the stack lives: a concurrent pop may
  // still read their `next` link.
  class Stack : public LockFreeStack<T, Alloc>, public AtomicIntrusiveBase {
   public:
    using Node = typename LockFreeStack<T, Alloc>::Node;

    Stack(std::uint64_t capacity, const Alloc& alloc) : LockFreeStack<T, Alloc>(capacity, alloc) {}
    ~Stack() override {
      while (auto* node = static_cast<Node*>(spare_nodes.pop())) {
        delete node;
      }
    }

    Node* take_spare_node() {
      if (auto* node = static_cast<Node*>(spare_nodes.pop())) {
        return node;
      }
      return new Node;
    }

    detail::LockFreeStackStorage spare_nodes;
  };

  // A borrowed object; gives it back when it ends.
  class Handle {
   public:
    Handle() noexcept = default;
    Handle(Ref<Stack> stack, typename Stack::Node* node) noexcept : stack_(std::move(stack)), node_(node) {}
    Handle(Handle&& other) noexcept
        : stack_(std::move(other.stack_)), node_(std::exchange(other.node_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
      if (this != &other) {
        give_back();
        stack_ = std::move(other.stack_);
        node_ = std::exchange(other.node_, nullptr);
      }
      return *this;
    }
    ~Handle() { give_back(); }

    T* get() const noexcept { return node_ != nullptr ? node_->object : nullptr; }
    T* operator->() const noexcept {
      NORVEX_PRECONDITION(node_ != nullptr);
      return node_->object;
    }
    T& operator*() const noexcept { return *operator->(); }
    explicit operator bool() const noexcept { return node_ != nullptr; }

    // Keeps the object in the pool while it is below its capacity, else destroys it.
    // True when the object went back into the pool.
    bool give_back() noexcept {
      auto* node = std::exchange(node_, nullptr);
      if (node == nullptr) {
        return false;
      }
      Ref<Stack> stack = std::move(stack_);
      if (stack->size() < stack->capacity()) {
        stack->push(node);
        return true;
      }
      stack->destroy_object(std::exchange(node->object, nullptr));
      stack->spare_nodes.push(node);
      return false;
    }

   private:
    Ref<Stack> stack_;
    typename Stack::Node* node_ = nullptr;
  };

  explicit LockFreePool(std::uint64_t capacity = detail::LockFreeStackStorage::unbounded,
                        Factory factory = {}, const Alloc& alloc = Alloc())
      : stack_(adopt_ref, new Stack(capacity, alloc)), factory_(std::move(factory)) {}

  // Pops an idle object, or makes a new one when none is idle (the factory's exception
  // propagates and the pool is unchanged).
  Handle borrow() {
    if (auto* node = stack_->pop_node()) {
      return Handle(stack_, node);
    }
    T* object = factory_ ? factory_(*stack_) : stack_->create_object();
    typename Stack::Node* node;
    try {
      node = stack_->take_spare_node();
    } catch (...) {
      stack_->destroy_object(object);
      throw;
    }
    node->object = object;
    return Handle(stack_, node);
  }

  std::uint64_t capacity() const noexcept { return stack_->capacity(); }
  void set_capacity(std::uint64_t capacity) noexcept { stack_->set_capacity(capacity); }
  // Idle objects; a hint while other threads borrow.
  std::uint64_t size() const noexcept { return stack_->size(); }

 private:
  Ref<Stack> stack_;
  Factory factory_;
};

}  // namespace norvex

#pragma once
// Non-owning handles of model nodes. Nodes live in their document's pools and never move, so a handle
// is a plain pointer: NodeRef is never null, OptionalNodeRef may be.

#include <compare>
#include <cstddef>
#include <functional>
#include <type_traits>

namespace norvex {

template <class T>
class NodeRef {
 public:
  using element_type = T;

  constexpr NodeRef(T& node) noexcept : ptr_{&node} {}
  template <class U>
  requires(std::is_convertible_v<U*, T*> &&
           !std::is_same_v<U, T>) constexpr NodeRef(NodeRef<U> other) noexcept
      : ptr_{other.get()} {}

  constexpr T* get() const noexcept { return ptr_; }
  constexpr T& operator*() const noexcept { return *ptr_; }
  constexpr T* operator->() const noexcept { return ptr_; }

  friend constexpr bool operator==(NodeRef a, NodeRef b) noexcept { return a.ptr_ == b.ptr_; }
  friend constexpr bool operator==(NodeRef a, const T* b) noexcept { return a.ptr_ == b; }

 private:
  T* ptr_;
};

template <class T>
class OptionalNodeRef {
 public:
  constexpr OptionalNodeRef() noexcept = default;
  constexpr OptionalNodeRef(std::nullptr_t) noexcept {}
  constexpr OptionalNodeRef(T* node) noexcept : ptr_{node} {}
  constexpr OptionalNodeRef(T& node) noexcept : ptr_{&node} {}
  constexpr OptionalNodeRef(NodeRef<T> node) noexcept : ptr_{node.get()} {}
  template <class U>
  requires(std::is_convertible_v<U*, T*> &&
           !std::is_same_v<U, T>) constexpr OptionalNodeRef(OptionalNodeRef<U> other) noexcept
      : ptr_{other.get()} {}

  constexpr bool has_value() const noexcept { return ptr_ != nullptr; }
  constexpr bool is_none() const noexcept { return ptr_ == nullptr; }
  constexpr explicit operator bool() const noexcept { return ptr_ != nullptr; }
  constexpr T* get() const noexcept { return ptr_; }
  constexpr T& operator*() const noexcept { return *ptr_; }
  constexpr T* operator->() const noexcept { return ptr_; }
  constexpr NodeRef<T> value() const noexcept { return NodeRef<T>{*ptr_}; }

  friend constexpr bool operator==(OptionalNodeRef a, OptionalNodeRef b) noexcept { return a.ptr_ == b.ptr_; }
  friend constexpr bool operator==(OptionalNodeRef a, const T* b) noexcept { return a.ptr_ == b; }
  // Compares with a node by address.
  template <class U>
  requires std::is_convertible_v<U*, const T*>
  friend constexpr bool operator==(OptionalNodeRef a, const U& b) noexcept {
    return a.ptr_ == static_cast<const T*>(&b);
  }

 private:
  T* ptr_ = nullptr;
};

}  // namespace norvex

template <class T>
struct std::hash<norvex::NodeRef<T>> {
  std::size_t operator()(norvex::NodeRef<T> n) const noexcept { return std::hash<const void*>{}(n.get()); }
};

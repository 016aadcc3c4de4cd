#pragma once
// The element types of the rule checks: `NodeRefs<const T...>`, the element handed to a check bound to
// several metaclasses that share no class of their own below `Element` (a check bound to one metaclass
// takes `NodeRef<const T>`); `NodeTypes<X...>`, a list of metaclasses a rule leaves out; and `NodeWalk`,
// the compile-time node mask and walk list of one pair of them (its instances are generated from the
// rule catalogue).

#include <type_traits>

#include "basic_parser/node_ref.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex::sysml {

template <class... T>
struct NodeTypes {};

// The node mask (175 characters, character i for metaclass 174 - i) and the ascending list of concrete
// metaclasses walked for a check over `Node` that leaves out `Excluded` (void or NodeTypes<X...>).
template <class Node, class Excluded>
struct NodeWalk;

// An element of one of the metaclasses `T...` (each const-qualified), or of a subtype of one. Built only by
// the rule adapters, which pass elements of the rule's node mask alone.
template <class... T>
class NodeRefs {
  static_assert(sizeof...(T) > 1 && (std::is_const_v<T> && ...),
                "NodeRefs lists two or more const metaclasses");

 public:
  explicit NodeRefs(const Element& element) noexcept : element_(&element) {}

  const Element& element() const noexcept { return *element_; }
  const Element* get() const noexcept { return element_; }
  const Element* operator->() const noexcept { return element_; }
  Types type_id() const noexcept { return element_->type_id(); }

  // The element as `U` when its metaclass is `U` or a subtype.
  template <class U>
  OptionalNodeRef<const U> as() const noexcept {
    return OptionalNodeRef<const U>(element_->template try_cast<std::remove_const_t<U>>());
  }

  // Calls `f` with the element as `NodeRef<Ti>` for the first `Ti` whose metaclass admits it.
  template <class F>
  decltype(auto) visit(F&& f) const {
    return visit_first<F, T...>(std::forward<F>(f));
  }

  // The element as a class that every bound metaclass derives from.
  template <class U>
  requires(std::is_base_of_v<U, std::remove_const_t<T>>&&...) operator NodeRef<const U>() const noexcept {
    return NodeRef<const U>(static_cast<const U&>(*element_));
  }

  friend bool operator==(const NodeRefs& a, const NodeRefs& b) noexcept { return a.element_ == b.element_; }

 private:
  template <class F, class First, class... Rest>
  decltype(auto) visit_first(F&& f) const {
    if constexpr (sizeof...(Rest) == 0) {
      return f(NodeRef<First>(static_cast<First&>(*element_)));
    } else {
      if (element_->is(metaclass_v<std::remove_const_t<First>>)) {
        return f(NodeRef<First>(static_cast<First&>(*element_)));
      }
      return visit_first<F, Rest...>(std::forward<F>(f));
    }
  }

  const Element* element_;
};

}  // namespace norvex::sysml

#pragma once
// Expression: a step that computes a result. It keeps the membership of its result expression in a
// dedicated member slot (from the catalogue), visited after its body, and the result type that semantic
// analysis inferred (a type, or the type that a type-test expression guards), which may lie in another
// document. isModelLevelEvaluable is a value bit and a fixed mark in the flag bytes: the literals, the
// null expression and the metadata access expression start true and fixed, the others free.

#include "sysml.model/generated/class/step.hpp"
#include "sysml.model/member_accessor.hpp"
#include "sysml.model/types/detail/held_type.hpp"

namespace norvex::sysml {

// The inferred result type of an expression: empty, a type, or a type guard (tagged).
struct ResultTyping {
  Type* type = nullptr;
  bool guard = false;
  explicit operator bool() const noexcept { return type != nullptr; }
};

class Expression : public Step {
 public:
  using Step::Step;

  ResultTyping cached_result_type() const noexcept {
    return {cached_result_type_.get(), cached_result_type_.tagged()};
  }
  void set_cached_result_type(ResultTyping typing) noexcept {
    cached_result_type_.set(*this, typing.type, typing.guard);
  }
  // Forgets the inferred type, giving back the reference held on its document.
  void clear_cached_result_type() noexcept { set_cached_result_type({}); }

  // Empties the slots and gives back the reference that the inferred type held on its document.
  void reset() override;

 private:
  detail::HeldType cached_result_type_;

#include "sysml.model/generated/members/expression.inc"
};

}  // namespace norvex::sysml

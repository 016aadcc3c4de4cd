#pragma once
// Expression: a step that computes a result. It keeps the membership of its result expression in a
// dedicated member slot, visited after its body, and the result type that semantic analysis inferred
// (a type, or the type that a type-test expression guards), which may lie in another document.
// isModelLevelEvaluable is a two-bit field of the flag bytes: the literals, the null expression and
// the metadata access expression start true and fixed (their construction flags), the others free.

#include "sysml.model/generated/class/step.hpp"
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

  Relationship* result_expression_member() const noexcept { return result_expression_member_; }
  void set_result_expression_member(Relationship* membership) noexcept {
    result_expression_member_ = membership;
  }

  ResultTyping cached_result_type() const noexcept {
    return {cached_result_type_.get(), cached_result_type_.tagged()};
  }
  void set_cached_result_type(ResultTyping typing) noexcept {
    cached_result_type_.set(*this, typing.type, typing.guard);
  }
  // Forgets the inferred type, giving back the reference held on its document.
  void clear_cached_result_type() noexcept { set_cached_result_type({}); }

  bool is_model_level_evaluable() const noexcept;
  // Stores the value unless the fixed mark is set.
  void set_is_model_level_evaluable(bool value) noexcept;

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

  // The member slots, for the member accessors that read and replace them.
  Relationship** result_expression_slot() noexcept { return &result_expression_member_; }
  Relationship* const* result_expression_slot() const noexcept { return &result_expression_member_; }

 private:
  Relationship* result_expression_member_ = nullptr;
  detail::HeldType cached_result_type_;
};

}  // namespace norvex::sysml

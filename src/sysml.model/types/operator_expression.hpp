#pragma once
// OperatorExpression and TriggerInvocationExpression store the type that their operator or trigger
// kind instantiates (for an operator, the standard-library function), which semantic analysis sets and
// which may lie in another document. The operator (an `Operator` of operator_names.hpp, the one list of
// operators) is the flag field operator_kind: a new OperatorExpression reads Plus until its builder sets
// the real one; each subclass stands for one implicit operator, set by its flag defaults, which
// `set_operator_kind` refuses to change.

#include "sysml.model/generated/class/invocation_expression.hpp"
#include "sysml.model/operator_names.hpp"

namespace norvex::sysml {

class OperatorExpression : public InvocationExpression {
 public:
  using InvocationExpression::InvocationExpression;

  Operator operator_kind() const noexcept;
  // Stores the operator in an element that is exactly an OperatorExpression; false otherwise.
  bool set_operator_kind(Operator op) noexcept;

  Type* stored_instantiated_type() const noexcept { return instantiated_type_.get(); }
  void set_instantiated_type(Type* type) noexcept { instantiated_type_.set(*this, type); }

  void reset() override;

 private:
  detail::HeldType instantiated_type_;
};

class TriggerInvocationExpression final : public InvocationExpression {
 public:
  using InvocationExpression::InvocationExpression;

  Type* stored_instantiated_type() const noexcept { return instantiated_type_.get(); }
  void set_instantiated_type(Type* type) noexcept { instantiated_type_.set(*this, type); }

  void reset() override;

 private:
  detail::HeldType instantiated_type_;
};

}  // namespace norvex::sysml

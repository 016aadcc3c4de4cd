#pragma once
// Feature: a type that is a feature of other types.
//
// Shape: Type plus two dedicated member slots, the cross-feature membership (visited before the
// declaration) and the feature-value membership (visited after the declaration group). A feature that
// is an end through its membership visits its heritage before its declared multiplicity.

#include "sysml.model/generated/class/type.hpp"

namespace norvex::sysml {

class Feature : public Type {
 public:
  using Type::Type;

  Relationship* cross_feature_member() const noexcept { return cross_feature_member_; }
  void set_cross_feature_member(Relationship* membership) noexcept { cross_feature_member_ = membership; }
  Relationship* feature_value_member() const noexcept { return feature_value_member_; }
  void set_feature_value_member(Relationship* membership) noexcept { feature_value_member_ = membership; }
  bool is_end_through_membership() const noexcept { return (flag_byte(6) & flags::end_through_membership) != 0; }

  VisitAction visit_type_owned(ChildrenVisitor& visitor) const override;
  VisitAction visit_all_owned(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  Relationship* cross_feature_member_ = nullptr;
  Relationship* feature_value_member_ = nullptr;
};

// The parameter held by a dedicated member slot: the member's target when it is a ReferenceUsage.
ReferenceUsage* parameter_of(const Relationship* member) noexcept;
// The argument of that parameter: the target of its feature-value member when it is an Expression.
Expression* argument_of(const Relationship* member) noexcept;

}  // namespace norvex::sysml

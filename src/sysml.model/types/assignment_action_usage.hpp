#pragma once
// AssignmentActionUsage keeps its target, referent and value members in dedicated member slots,
// visited before its body.

#include "sysml.model/generated/class/action_usage.hpp"

namespace norvex::sysml {

class AssignmentActionUsage : public ActionUsage {
 public:
  using ActionUsage::ActionUsage;

  Relationship* target_member() const noexcept { return target_member_; }
  void set_target_member(Relationship* membership) noexcept { target_member_ = membership; }
  Relationship* referent_member() const noexcept { return referent_member_; }
  void set_referent_member(Relationship* membership) noexcept { referent_member_ = membership; }
  Relationship* value_member() const noexcept { return value_member_; }
  void set_value_member(Relationship* membership) noexcept { value_member_ = membership; }

  ReferenceUsage* target_parameter() const noexcept { return parameter_of(target_member_); }
  Expression* target_argument() const noexcept { return argument_of(target_member_); }
  // The referenced feature: the referent member's target when it is a Feature.
  Feature* referent() const noexcept;
  ReferenceUsage* value_parameter() const noexcept { return parameter_of(value_member_); }
  Expression* value_expression() const noexcept { return argument_of(value_member_); }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  Relationship* target_member_ = nullptr;
  Relationship* referent_member_ = nullptr;
  Relationship* value_member_ = nullptr;
};

}  // namespace norvex::sysml

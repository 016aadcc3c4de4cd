#pragma once
// AcceptActionUsage keeps its payload and receiver parameters in dedicated member slots, visited
// before its body.

#include "sysml.model/generated/class/action_usage.hpp"

namespace norvex::sysml {

class AcceptActionUsage : public ActionUsage {
 public:
  using ActionUsage::ActionUsage;

  Relationship* payload_member() const noexcept { return payload_member_; }
  void set_payload_member(Relationship* membership) noexcept { payload_member_ = membership; }
  Relationship* receiver_member() const noexcept { return receiver_member_; }
  void set_receiver_member(Relationship* membership) noexcept { receiver_member_ = membership; }

  ReferenceUsage* payload_parameter() const noexcept { return parameter_of(payload_member_); }
  Expression* payload_argument() const noexcept { return argument_of(payload_member_); }
  ReferenceUsage* receiver_parameter() const noexcept { return parameter_of(receiver_member_); }
  Expression* receiver_argument() const noexcept { return argument_of(receiver_member_); }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  Relationship* payload_member_ = nullptr;
  Relationship* receiver_member_ = nullptr;
};

}  // namespace norvex::sysml

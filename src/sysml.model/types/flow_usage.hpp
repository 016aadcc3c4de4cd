#pragma once
// FlowUsage keeps the membership of its payload feature in a dedicated member slot.
// A slot points to a membership of the same document and owns nothing; a new element has them all null.

#include "sysml.model/generated/class/connector_as_usage.hpp"

namespace norvex::sysml {

class FlowUsage : public ConnectorAsUsage {
 public:
  using ConnectorAsUsage::ConnectorAsUsage;

  Relationship* payload_feature_member() const noexcept { return payload_feature_member_; }
  void set_payload_feature_member(Relationship* membership) noexcept { payload_feature_member_ = membership; }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

  // The member slots, for the member accessors that read and replace them.
  Relationship** payload_feature_slot() noexcept { return &payload_feature_member_; }
  Relationship* const* payload_feature_slot() const noexcept { return &payload_feature_member_; }

 private:
  Relationship* payload_feature_member_ = nullptr;
};

}  // namespace norvex::sysml

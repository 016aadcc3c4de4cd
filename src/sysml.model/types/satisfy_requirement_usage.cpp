#include "sysml.model/types/satisfy_requirement_usage.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction SatisfyRequirementUsage::visit_owned_c(ChildrenVisitor& visitor) const {
  if (visit_one(visitor, satisfaction_subject_member_) == VisitAction::Stop) return VisitAction::Stop;
  return RequirementUsage::visit_owned_c(visitor);
}

void SatisfyRequirementUsage::reset() {
  satisfaction_subject_member_ = nullptr;
  RequirementUsage::reset();
}

}  // namespace norvex::sysml

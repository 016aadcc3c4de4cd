#include "sysml.model/types/metadata_usage.hpp"

#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction MetadataUsage::visit_all_owned(ChildrenVisitor& visitor) const {
  if (ItemUsage::visit_all_owned(visitor) == VisitAction::Stop) return VisitAction::Stop;
  return visit_related_elements(visitor, annotations_);
}

void MetadataUsage::reset() {
  annotations_.clear();
  ItemUsage::reset();
}

}  // namespace norvex::sysml

#include "sysml.model/types/metadata_feature.hpp"

#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction MetadataFeature::visit_all_owned(ChildrenVisitor& visitor) const {
  if (Feature::visit_all_owned(visitor) == VisitAction::Stop) return VisitAction::Stop;
  return visit_related_elements(visitor, annotations_);
}

void MetadataFeature::reset() {
  annotations_.clear();
  Feature::reset();
}

}  // namespace norvex::sysml

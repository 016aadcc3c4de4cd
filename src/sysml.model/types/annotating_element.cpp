#include "sysml.model/types/annotating_element.hpp"

#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction AnnotatingElement::visit_owned_a(ChildrenVisitor& visitor) const { return visitor.action; }
VisitAction AnnotatingElement::visit_owned_b(ChildrenVisitor& visitor) const { return visitor.action; }
VisitAction AnnotatingElement::visit_owned_c(ChildrenVisitor& visitor) const { return visitor.action; }

VisitAction AnnotatingElement::visit_all_owned(ChildrenVisitor& visitor) const {
  return visit_related_elements(visitor, annotations_);
}

void AnnotatingElement::reset() {
  annotations_.clear();
  Element::reset();
}

}  // namespace norvex::sysml

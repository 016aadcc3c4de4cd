#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction visit_one(ChildrenVisitor& visitor, const Element* element) {
  if (element == nullptr) return visitor.action;
  Element* const one[1]{const_cast<Element*>(element)};
  return visitor.action = visitor.visit(std::span<Element* const>{one});
}

VisitAction visit_span(ChildrenVisitor& visitor, std::span<Element* const> elements) {
  if (elements.empty()) return visitor.action;
  return visitor.action = visitor.visit(elements);
}

VisitAction visit_node_vector(ChildrenVisitor& visitor, const NodeRefVector<Element>& vector) {
  if (vector.empty()) return visitor.action;
  return visitor.action = visitor.visit(vector);
}

VisitAction visit_related_elements(ChildrenVisitor& visitor, const GenericRelatedElements& related) {
  if (related.empty()) return visitor.action;
  return visitor.action = visitor.visit(related);
}

}  // namespace norvex::sysml

#include "sysml.model/types/dependency.hpp"

#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

void Dependency::set_related_element(Element& element, RelatedElementOptions options) {
  if (options.owned()) Element::take_ownership(*this, element);
}

void Dependency::remove_target(bool) {}

VisitAction Dependency::visit_owned_a(ChildrenVisitor& visitor) const {
  if (visit_related_elements(visitor, prefixes_) == VisitAction::Stop) return VisitAction::Stop;
  return visit_node_vector(visitor, body_);
}

VisitAction Dependency::visit_owned_b(ChildrenVisitor& visitor) const { return visit_node_vector(visitor, body_); }

VisitAction Dependency::visit_owned_c(ChildrenVisitor& visitor) const { return visit_node_vector(visitor, body_); }

VisitAction Dependency::visit_all_owned(ChildrenVisitor& visitor) const {
  if (visit_related_elements(visitor, prefixes_) == VisitAction::Stop) return VisitAction::Stop;
  return visit_node_vector(visitor, body_);
}

void Dependency::reset() {
  prefixes_.clear();
  body_.clear();
  Relationship::reset();
}

}  // namespace norvex::sysml

#include "sysml.model/types/annotation.hpp"

#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

void Annotation::set_owned_annotating_element(Element& element) {
  Element::take_ownership(*this, element);
  annotating_ = {&element, ReferenceLink::none()};
}

void Annotation::set_related_element(Element& element, RelatedElementOptions options) {
  if (options.owned()) {
    set_owned_annotating_element(element);
    return;
  }
  check_alive_referent();
  if (annotated_.referenced()) unlink(*annotated_.node, *document(), annotated_.link);
  annotated_ = {&element, make_link(element, RelationshipEnd::Target, options.name)};
}

void Annotation::remove_target(bool keep) {
  if (annotating_.owned()) {
    release_end(annotating_.node, annotating_.link, keep);
    annotating_.clear();
    return;
  }
  release_end(annotated_.node, annotated_.link, keep);
  annotated_.clear();
}

void Annotation::do_update_reference_link(BasicAstNode& target, ReferenceMetadata, std::optional<ReferenceLink> link) {
  if (annotated_.node != &target) return refuse_link(target, link);
  update_end(annotated_.node, annotated_.link, link);
}

VisitAction Annotation::visit_owned_a(ChildrenVisitor& visitor) const { return visitor.action; }
VisitAction Annotation::visit_owned_b(ChildrenVisitor& visitor) const { return visitor.action; }
VisitAction Annotation::visit_owned_c(ChildrenVisitor& visitor) const { return visitor.action; }

VisitAction Annotation::visit_all_owned(ChildrenVisitor& visitor) const {
  if (annotating_.owned()) return visit_one(visitor, annotating_.node);
  return visitor.action;
}

void Annotation::reset() {
  if (annotated_.referenced()) unlink(*annotated_.node, *document(), annotated_.link);
  annotated_.clear();
  annotating_.clear();
  Relationship::reset();
}

}  // namespace norvex::sysml

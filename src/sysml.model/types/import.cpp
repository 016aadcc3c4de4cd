#include "sysml.model/types/import.hpp"

#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

void Import::set_related_element(Element& element, RelatedElementOptions options) {
  if (options.owned()) {
    Element::take_ownership(*this, element);
    imported_ = {&element, ReferenceLink::none()};
    return;
  }
  check_alive_referent();
  if (imported_.referenced()) unlink(*imported_.node, *document(), imported_.link);
  imported_ = {&element, make_link(element, RelationshipEnd::Target, options.name)};
}

void Import::remove_target(bool keep) {
  release_end(imported_.node, imported_.link, keep);
  imported_.clear();
}

void Import::do_update_reference_link(BasicAstNode& target, ReferenceMetadata, std::optional<ReferenceLink> link) {
  if (imported_.node != &target) return refuse_link(target, link);
  update_end(imported_.node, imported_.link, link);
}

VisitAction Import::visit_owned_a(ChildrenVisitor& visitor) const {
  return visit_node_vector(visitor, owned_relationships_);
}

VisitAction Import::visit_owned_b(ChildrenVisitor& visitor) const {
  return visit_node_vector(visitor, owned_relationships_);
}

VisitAction Import::visit_owned_c(ChildrenVisitor& visitor) const {
  return visit_node_vector(visitor, owned_relationships_);
}

VisitAction Import::visit_all_owned(ChildrenVisitor& visitor) const {
  if (imported_.owned() && visit_one(visitor, imported_.node) == VisitAction::Stop) return VisitAction::Stop;
  return visit_node_vector(visitor, owned_relationships_);
}

void Import::reset() {
  if (imported_.referenced()) unlink(*imported_.node, *document(), imported_.link);
  imported_.clear();
  owned_relationships_.clear();
  Relationship::reset();
}

}  // namespace norvex::sysml

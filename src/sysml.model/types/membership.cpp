#include "sysml.model/types/membership.hpp"

#include "sysml.model/document.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

Element* Membership::owning_related_element() const noexcept { return parent_element(); }

Element* Membership::source_element() const noexcept { return parent_element(); }

void Membership::set_related_element(Element& element, RelatedElementOptions options) {
  if (type_id() == Types::Membership) {
    check_alive_referent();
    member_ = {&element, make_link(element, RelationshipEnd::Target, options.name)};
    return;
  }
  member_ = {&element, ReferenceLink::none()};
  Element::take_ownership(*this, element);
}

void Membership::remove_target(bool keep) {
  release_end(member_.node, member_.link, keep);
  member_.clear();
}

void Membership::do_update_reference_link(BasicAstNode& target, ReferenceMetadata, std::optional<ReferenceLink> link) {
  if (member_.node != &target) return refuse_link(target, link);
  update_end(member_.node, member_.link, link);
}

VisitAction Membership::visit_owned_a(ChildrenVisitor& visitor) const {
  return visit_node_vector(visitor, owned_relationships_);
}

VisitAction Membership::visit_owned_b(ChildrenVisitor& visitor) const {
  return visit_node_vector(visitor, owned_relationships_);
}

VisitAction Membership::visit_owned_c(ChildrenVisitor& visitor) const {
  return visit_node_vector(visitor, owned_relationships_);
}

VisitAction Membership::visit_all_owned(ChildrenVisitor& visitor) const {
  if (type_id() != Types::Membership && visit_one(visitor, owned_member_element()) == VisitAction::Stop)
    return VisitAction::Stop;
  return visit_node_vector(visitor, owned_relationships_);
}

void Membership::reset() {
  if (member_.referenced()) unlink(*member_.node, *document(), member_.link);
  member_.clear();
  owned_relationships_.clear();
  Relationship::reset();
}

}  // namespace norvex::sysml

#include "sysml.model/types/membership.hpp"

#include "core/contract.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/class/namespace.hpp"
#include "sysml.model/generated/member_slots.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

Element* Membership::owning_related_element() const noexcept { return parent_element(); }

Element* Membership::source_element() const noexcept { return parent_element(); }

void Membership::set_related_element(Element& element, RelatedElementOptions options) {
  if (type_id() == Types::Membership) {
    reference_target(member_, element, options.name);
    return;
  }
  member_ = {&element, ReferenceLink::none()};
  Element::take_ownership(*this, element);
}

void Membership::remove_target(bool keep) {
  release_end(member_.node, member_.link, keep);
  member_.clear();
}

void Membership::do_update_reference_link(BasicAstNode& target, ReferenceMetadata metadata,
                                          std::optional<ReferenceLink> link) {
  if (member_.node != &target) return refuse_link(target, link);
  if (!update_end(member_.node, member_.link, link)) return;
  NodeRef<Feature> placeholder = placeholder_feature_reference();
  Element* owner = parent_element();
  if (owner != nullptr && owner->is(Types::Namespace) && !detail::held_in_referencing_slot(*owner, *this)) {
    std::optional<GenericRelatedElements::size_type> hint;
    bool replaced = static_cast<Namespace*>(owner)
                        ->children()
                        .replace_related_element_unchecked(*this, *placeholder, hint)
                        .has_value();
    NORVEX_POSTCONDITION(replaced, "The membership is missing from its owner's children");
  }
  set_related_element(*placeholder, RelatedElementOptions::referencing(name_of(metadata)));
}

std::optional<StringID> Membership::member_name() const {
  if (type_id() == Types::Membership) return name();
  return member_.node != nullptr ? member_.node->name() : std::nullopt;
}

std::optional<StringID> Membership::member_short_name() const {
  if (type_id() == Types::Membership) return short_name();
  return member_.node != nullptr ? member_.node->short_name() : std::nullopt;
}

UUID Membership::member_element_id() const {
  return member_.node != nullptr ? member_.node->element_id() : UUID{};
}

Namespace* Membership::membership_owning_namespace() const noexcept {
  Element* owner = parent_element();
  return owner != nullptr ? owner->try_cast<Namespace>() : nullptr;
}

bool Membership::is_initial_node() const noexcept {
  return type_id() == Types::Membership && name_slot().empty() && short_name_slot().empty() &&
         flag(flags::initial_node);
}

void Membership::set_is_initial_node(bool value) noexcept { set_flag(flags::initial_node, value); }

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
  drop_link(member_);
  owned_relationships_.clear();
  Relationship::reset();
}

}  // namespace norvex::sysml

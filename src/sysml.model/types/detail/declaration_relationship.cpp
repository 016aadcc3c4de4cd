#include "sysml.model/types/detail/declaration_relationship.hpp"

#include "core/contract.hpp"
#include "sysml.model/generated/class/type.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml::detail {

Type* DeclarationRelationship::owning_type() const noexcept {
  Element* owner = parent_element();
  return owner != nullptr ? owner->try_cast<Type>() : nullptr;
}

Element* DeclarationRelationship::owning_related_element() const noexcept { return parent_element(); }

Element* DeclarationRelationship::source_element() const noexcept { return parent_element(); }

Element* DeclarationRelationship::target_element() const noexcept { return target_.node; }

void DeclarationRelationship::set_related_element(Element& element, RelatedElementOptions options) {
  Type* target = element.try_cast<Type>();
  NORVEX_POSTCONDITION(target, "Expected a Type related element!");
  if (options.owned()) {
    NORVEX_POSTCONDITION(target->type_id() == Types::Feature,
                         "Owned declaration relationship types can only be Features!");
    Element::take_ownership(*this, element);
    target_ = {target, ReferenceLink::none()};
    return;
  }
  reference_target(target_, *target, options.name);
}

void DeclarationRelationship::remove_target(bool keep) {
  release_end(target_.node, target_.link, keep);
  target_.clear();
}

void DeclarationRelationship::do_update_reference_link(BasicAstNode& node, ReferenceMetadata metadata,
                                                       std::optional<ReferenceLink> link) {
  if (target_.node == nullptr || static_cast<BasicAstNode*>(target_.node) != &node)
    return refuse_link(node, link);
  Element* element = target_.node;
  if (!update_end(element, target_.link, link)) return;
  target_.node = nullptr;
  // Whatever the kind of its target, a declaration relationship of a type names the placeholder feature.
  if (auto placeholder = placeholder_for_vanished_target(Types::Feature, metadata))
    target_ = {placeholder->first, placeholder->second};
}

VisitAction DeclarationRelationship::visit_owned_a(ChildrenVisitor& visitor) const { return visitor.action; }
VisitAction DeclarationRelationship::visit_owned_b(ChildrenVisitor& visitor) const { return visitor.action; }
VisitAction DeclarationRelationship::visit_owned_c(ChildrenVisitor& visitor) const { return visitor.action; }

VisitAction DeclarationRelationship::visit_all_owned(ChildrenVisitor& visitor) const {
  if (target_.owned()) return visit_one(visitor, target_.node);
  return visitor.action;
}

void DeclarationRelationship::reset() {
  drop_link(target_);
  Relationship::reset();
}

}  // namespace norvex::sysml::detail

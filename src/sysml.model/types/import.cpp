#include "sysml.model/types/import.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

Element* Import::imported_element() const noexcept {
  Element* target = imported_.node;
  if (target == nullptr) return nullptr;
  if (auto* membership = target->try_cast<Membership>()) return membership->member_element();
  return target;
}

Namespace* Import::import_owning_namespace() const noexcept {
  Element* owner = parent_element();
  return owner != nullptr ? owner->try_cast<Namespace>() : nullptr;
}

bool Import::try_set_is_import_all(bool value) noexcept {
  if (is_expose_kind(type_id())) return false;
  set_flag(flags::import_all, value);
  return true;
}

void Import::set_related_element(Element& element, RelatedElementOptions options) {
  const bool namespace_import = type_id() == Types::NamespaceImport || type_id() == Types::NamespaceExpose;
  if (options.owned() && element.type_id() == Types::Package && namespace_import) {
    Element::take_ownership(*this, element);
    imported_ = {&element, ReferenceLink::none()};
    return;
  }
  // A JSON model or a Python caller can name any element here: refuse it without ending the process.
  if (!element.is(Types::Namespace) && !element.is(Types::Membership))
    throw std::invalid_argument(
        fmt::format("Cannot cast {} to any of {}", type_name(element.type_id()), "Namespace, Membership"));
  reference_target(imported_, element, options.name);
}

void Import::remove_target(bool keep) {
  release_end(imported_.node, imported_.link, keep);
  imported_.clear();
}

void Import::do_update_reference_link(BasicAstNode& target, ReferenceMetadata metadata,
                                      std::optional<ReferenceLink> link) {
  if (imported_.node != &target) return refuse_link(target, link);
  if (!update_end(imported_.node, imported_.link, link)) return;
  const bool membership_import = type_id() == Types::MembershipImport || type_id() == Types::MembershipExpose;
  NodeRef<Element> row_placeholder = membership_import ? NodeRef<Element>(placeholder_membership_reference())
                                                       : placeholder_namespace_reference();
  if (Namespace* owner = import_owning_namespace()) {
    std::optional<GenericRelatedElements::size_type> hint;
    bool replaced =
        owner->children().replace_related_element_unchecked(*this, *row_placeholder, hint).has_value();
    NORVEX_POSTCONDITION(replaced, "The import is missing from its owner's children");
  }
  set_related_element(*placeholder_namespace_reference(),
                      RelatedElementOptions::referencing(name_of(metadata)));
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
  drop_link(imported_);
  owned_relationships_.clear();
  Relationship::reset();
}

}  // namespace norvex::sysml

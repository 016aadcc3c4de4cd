#include "sysml.model/types/relationship.hpp"

#include "core/contract.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/class/type.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"

namespace norvex::sysml {

Element* Relationship::owning_related_element() const noexcept { return parent_element(); }

void Relationship::on_end_attached(Element&) {}
void Relationship::on_end_detached(Element&) {}

VisibilityKind Relationship::visibility() const noexcept {
  if (has_visibility()) return static_cast<VisibilityKind>(field(flags::visibility));
  return is(Types::Import) ? VisibilityKind::Private : VisibilityKind::Public;
}

bool Relationship::set_visibility(std::optional<VisibilityKind> visibility) noexcept {
  if (is_expose_kind(type_id())) return false;
  set_field(flags::visibility, visibility ? static_cast<std::uint8_t>(*visibility) : flags::visibility_unset);
  return true;
}

void Relationship::release_end(Element* element, ReferenceLink& link, bool keep) {
  if (element == nullptr) return;
  if (link.is_none()) {
    detach_owned_end(*element, *this);
    if (!keep) element->document_ref().release_element(*element);
  } else {
    unlink(*element, *document(), link);
  }
}

void Relationship::check_alive_referent() const {
  NORVEX_PRECONDITION(detail::RelatedElements::check_valid_owner(*this), "Invalid referent - must be alive!");
}

ReferenceLink Relationship::make_link(Element& element, RelationshipEnd end, NameID name) {
  return link(element, *this, relationship_end_metadata(end, name), *document());
}

void Relationship::unlink_element(Element& element, ReferenceLink& link) {
  unlink(element, *document(), link);
}

void Relationship::refuse_link(BasicAstNode& node, std::optional<ReferenceLink> link) {
  if (!link || !(link->is_record() || link->is_counted())) return;
  ReferenceLink stale = ReferenceLink::detached({});
  apply_link(node, stale, link, *document());
}

bool Relationship::update_end(Element*& node, ReferenceLink& link, std::optional<ReferenceLink> incoming) {
  if (incoming) {
    NORVEX_POSTCONDITION(node != nullptr,
                         "Internal error: referenced node got out-of-sync with the reference link!");
    apply_link(*node, link, incoming, *document());
    return false;
  }
  // A live link into another document holds one reference on it; the target is gone, so is the link.
  if (node != nullptr && !link.is_none() && !link.is_detached() && node->document() != document())
    release_document_reference(node->document());
  node = nullptr;
  link = ReferenceLink::none();
  return true;
}

std::optional<std::pair<Type*, ReferenceLink>> Relationship::placeholder_for_vanished_target(
    Types declared, ReferenceMetadata metadata) {
  Element* owner = parent_element();
  if (owner == nullptr || !owner->is(Types::Type)) return std::nullopt;
  Type& placeholder = select_placeholder_reference(declared)->cast<Type>();
  auto& type = static_cast<Type&>(*owner);
  std::optional<GenericRelatedElements::size_type> hint;
  const bool in_heritage = is(Types::Specialization) || is(Types::Conjugation);
  auto& rows = in_heritage ? static_cast<GenericRelatedElements&>(type.heritage_container())
                           : static_cast<GenericRelatedElements&>(type.type_relationships_container());
  // A relationship that its owner holds in no list (owned but never entered) has no row to change.
  rows.replace_related_element_unchecked(*this, placeholder, hint);
  return std::pair{&placeholder, make_link(placeholder, RelationshipEnd::Target, name_of(metadata))};
}

}  // namespace norvex::sysml

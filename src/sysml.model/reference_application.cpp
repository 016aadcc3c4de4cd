#include "sysml.model/reference_application.hpp"

#include "core/contract.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"

namespace norvex::sysml {
namespace {

using Hint = std::optional<GenericRelatedElements::size_type>;

Hint hint_of(std::optional<std::uint32_t> index) { return index ? Hint{*index} : Hint{}; }

// An end is unset while it holds nothing or a placeholder.
bool is_set(const Element* element) noexcept { return element != nullptr && !is_placeholder(*element); }

ReferenceResult already_set(Element& current, Element& attempted) {
  return std::unexpected(ReferenceError{ReferenceAlreadySet{current, attempted}});
}

ReferenceResult mismatch(Types expected, Element& found) {
  return std::unexpected(ReferenceError{UnexpectedElementType{expected, found}});
}

// A membership stands for its member element when it has one; imports of memberships never unwrap.
Element& unwrap(Element& element) {
  if (auto* membership = element.try_cast<Membership>())
    if (Element* member = membership->member_element()) return *member;
  return element;
}

bool is_membership_kind(Types kind) { return is_subtype_of(kind, Types::Membership); }
bool is_chaining_like(Types kind) {
  return kind == Types::FeatureChaining || kind == Types::Intersecting || kind == Types::Unioning ||
         kind == Types::Differencing;
}

GenericRelatedElements* annotations_of(Element& parent) {
  if (auto* e = parent.try_cast<AnnotatingElement>()) return &e->annotations();
  if (auto* e = parent.try_cast<MetadataFeature>()) return &e->annotations();
  if (auto* e = parent.try_cast<MetadataUsage>()) return &e->annotations();
  return nullptr;
}

GenericRelatedElements& declaration_container(Type& parent, const Relationship& relationship) {
  if (relationship.is(Types::Specialization) || relationship.is(Types::Conjugation))
    return parent.heritage_container();
  return parent.type_relationships_container();
}

const char* declaration_container_name(const Relationship& relationship) {
  return relationship.is(Types::Specialization) || relationship.is(Types::Conjugation) ? "heritage"
                                                                                       : "type relationships";
}

// Exchanges the relationship's element in the parent's container; the relationship must be there.
Element& replace_in(Element& parent, GenericRelatedElements& container, Relationship& relationship,
                    Element& element, Hint& hint, const char* container_name, bool keep) {
  OptionalNodeRef<Element> previous = detail::RelatedElements::replace_relationship_end(
      parent, container, relationship, element, hint, nullptr, RelatedElementOptions::referencing(), keep);
  NORVEX_POSTCONDITION(previous,
                       "Internal error: referencing relationship {} is not in its parent's {} container!",
                       relationship.type_id(), container_name);
  return *previous;
}

ReferenceResult replace_relationship_end_with(Element& parent, GenericRelatedElements& container,
                                              Relationship& relationship, Element& element,
                                              const ReferenceContext& context, const char* container_name,
                                              bool force) {
  Hint hint = hint_of(context.index);
  Element& previous = replace_in(parent, container, relationship, element, hint, container_name, force);
  if (!force && !is_placeholder(previous)) {
    if (&previous != &element)
      replace_in(parent, container, relationship, previous, hint, container_name, true);
    return already_set(previous, element);
  }
  return ReferenceOk{element, context.info};
}

// Sets the member element without an already-set check; a type mismatch of a designated slot is a result.
std::optional<ReferenceResult> set_reference_on(Membership& membership, Element& element, Hint hint) {
  Element* parent = membership.parent_element();
  if (parent == nullptr) return std::nullopt;
  bool feature_slot = false;
  if (auto* assignment = parent->try_cast<AssignmentActionUsage>())
    feature_slot = assignment->referent_member() == &membership;
  else if (auto* transition = parent->try_cast<TransitionUsage>())
    feature_slot = transition->source_member() == &membership;
  if (feature_slot) {
    if (!element.is(Types::Feature)) return mismatch(Types::Feature, element);
    membership.set_related_element(element, RelatedElementOptions::referencing());
    return std::nullopt;
  }
  if (auto* access = parent->try_cast<MetadataAccessExpression>();
      access != nullptr && access->referenced_element_member() == &membership) {
    membership.set_related_element(element, RelatedElementOptions::referencing());
    return std::nullopt;
  }
  if (auto* ns = parent->try_cast<Namespace>()) {
    replace_in(*ns, ns->children(), membership, element, hint, "children", false);
    return std::nullopt;
  }
  membership.set_related_element(element, RelatedElementOptions::referencing());
  return std::nullopt;
}

OwnedNodeReference<Type>& end_of(detail::TypeRelationship& relationship, RelationshipEnd end) {
  return end == RelationshipEnd::Target ? relationship.target_end() : relationship.source_end();
}

// The end kind that a declared-member type relationship admits at `end`.
Types end_kind(Types relationship, RelationshipEnd end) {
  if (is_subtype_of(relationship, Types::Subclassification)) return Types::Classifier;
  if (relationship == Types::TypeFeaturing)
    return end == RelationshipEnd::Target ? Types::Type : Types::Feature;
  if (is_subtype_of(relationship, Types::Subsetting) || relationship == Types::FeatureInverting)
    return Types::Feature;
  return Types::Type;
}

ReferenceResult apply_reference(detail::TypeRelationship& relationship, Types end_type, Element& reference,
                                const ReferenceInfo& info, bool force) {
  if (!reference.is(end_type))
    return mismatch(valid_relationship_targets(relationship.type_id()).front(), reference);
  OwnedNodeReference<Type>& end = end_of(relationship, info.end);
  if (!force && is_set(end.node)) return already_set(*end.node, reference);
  auto set = [&] { return relationship.try_set(end, static_cast<Type&>(reference)).has_value(); };
  NORVEX_POSTCONDITION(set());
  return ReferenceOk{reference, info};
}

Element& conjugate_of_port(const Relationship& relationship, Element& reference) {
  if (relationship.type_id() != Types::ConjugatedPortTyping) return reference;
  if (auto* port = reference.try_cast<PortDefinition>())
    if (ConjugatedPortDefinition* conjugate = port->conjugated_port_definition()) return *conjugate;
  return reference;
}

ReferenceResult apply_to_type_relationship(Relationship& relationship, Element& raw,
                                           const ReferenceContext& context, bool force) {
  Element* parent = relationship.parent_element();
  Type* owner = parent != nullptr ? parent->try_cast<Type>() : nullptr;
  if (owner != nullptr) {
    Element& reference = conjugate_of_port(relationship, unwrap(raw));
    if (!is_valid_relationship_target(relationship.type_id(), reference.type_id()))
      return mismatch(valid_relationship_targets(relationship.type_id()).front(), reference);
    return replace_relationship_end_with(*owner, declaration_container(*owner, relationship), relationship,
                                         reference, context, declaration_container_name(relationship), force);
  }
  auto& typed = static_cast<detail::TypeRelationship&>(relationship);
  Element& reference = unwrap(raw);
  return apply_reference(typed, end_kind(relationship.type_id(), context.info.end), reference, context.info,
                         force);
}

ReferenceResult apply_to_chaining_like(Relationship& relationship, Element& raw,
                                       const ReferenceContext& context, bool force) {
  Element& reference = unwrap(raw);
  Element* current = relationship.target_element();
  if (!force && is_set(current)) return already_set(*current, reference);
  if (!is_valid_relationship_target(relationship.type_id(), reference.type_id()))
    return mismatch(valid_relationship_targets(relationship.type_id()).front(), reference);
  Element* parent = relationship.parent_element();
  Type* owner = parent != nullptr ? parent->try_cast<Type>() : nullptr;
  if (owner == nullptr) return ReferenceOk{reference, context.info};
  return replace_relationship_end_with(*owner, owner->type_relationships_container(), relationship, reference,
                                       context, "type relationships", force);
}

ReferenceResult apply_to_import(Relationship& relationship, Element& reference,
                                const ReferenceContext& context, bool force, Types admitted) {
  Element* current = relationship.target_element();
  if (!force && is_set(current)) return already_set(*current, reference);
  if (!reference.is(admitted)) return mismatch(admitted, reference);
  Element* parent = relationship.parent_element();
  auto* ns = parent != nullptr ? parent->try_cast<Namespace>() : nullptr;
  if (ns == nullptr) return ReferenceOk{reference, context.info};
  return replace_relationship_end_with(*ns, ns->children(), relationship, reference, context, "children",
                                       force);
}

void check_member_relationship(const detail::TypeRelationship& referent) {
  auto is_declaration = [&] {
    const Element* parent = referent.parent_element();
    return parent != nullptr && parent->is(Types::Type);
  };
  NORVEX_PRECONDITION(!is_declaration(), "Expected a member relationship, not a declaration relationship");
}

ResetReferenceResult different(const Element* found, Element& expected) {
  return std::unexpected(UnexpectedDifferentReference{const_cast<Element*>(found), expected});
}

}  // namespace

ReferenceResult apply_reference_to(Relationship& relationship, TypedRef<Element> reference,
                                   const ReferenceContext& context, bool force) {
  Element& raw = *reference.element;
  const Types kind = relationship.type_id();
  if (auto* dependency = relationship.try_cast<Dependency>()) {
    Element& element = unwrap(raw);
    if (context.info.end == RelationshipEnd::Source)
      dependency->clients().push_back(element);
    else
      dependency->suppliers().push_back(element);
    return ReferenceOk{element, context.info};
  }
  if (relationship.is(Types::MembershipImport))
    return apply_to_import(relationship, raw, context, force, Types::Membership);
  if (relationship.is(Types::NamespaceImport))
    return apply_to_import(relationship, unwrap(raw), context, force, Types::Namespace);
  if (is_membership_kind(kind)) {
    auto& membership = static_cast<Membership&>(relationship);
    Element& element = unwrap(raw);
    if (!force && is_set(membership.member_element()))
      return already_set(*membership.member_element(), element);
    if (auto failed = set_reference_on(membership, element, hint_of(context.index))) return *failed;
    return ReferenceOk{element, context.info};
  }
  if (auto* annotation = relationship.try_cast<Annotation>()) {
    Element& element = unwrap(raw);
    Element* current = annotation->annotated_end().node;
    if (!force && is_set(current)) return already_set(*current, element);
    Element* parent = annotation->parent_element();
    GenericRelatedElements* about = parent != nullptr ? annotations_of(*parent) : nullptr;
    if (about == nullptr) return ReferenceOk{element, context.info};
    return replace_relationship_end_with(*parent, *about, relationship, element, context, "about", force);
  }
  if (is_chaining_like(kind)) return apply_to_chaining_like(relationship, raw, context, force);
  return apply_to_type_relationship(relationship, raw, context, force);
}

ReferenceResult apply_member_relationship_reference_to(detail::TypeRelationship& relationship,
                                                       Element& referent, ReferenceInfo info, bool force) {
  check_member_relationship(relationship);
  ReferenceContext context{std::nullopt, info};
  if (is_chaining_like(relationship.type_id()))
    return apply_to_chaining_like(relationship, referent, context, force);
  return apply_to_type_relationship(relationship, referent, context, force);
}

std::expected<ReferenceOk, NotChainableError> apply_member_relationship_chaining_to(
    detail::TypeRelationship& relationship, Feature& chain, ReferenceInfo info) {
  check_member_relationship(relationship);
  const Types kind = relationship.type_id();
  if (is_subtype_of(kind, Types::Subclassification) || kind == Types::TypeFeaturing)
    return std::unexpected(NotChainableError{kind, info.end});
  OwnedNodeReference<Type>& accessor = end_of(relationship, info.end);
  auto set_chain = [&] { return relationship.set_owned(accessor, chain).has_value(); };
  NORVEX_POSTCONDITION(set_chain(), "accessor.try_set_chain_directly(chaining)");
  return ReferenceOk{chain, info};
}

ResetReferenceResult reset_reference_to(Relationship& relationship, Element& expected) {
  const Types kind = relationship.type_id();
  Element* parent = relationship.parent_element();
  if (auto* dependency = relationship.try_cast<Dependency>()) {
    if (dependency->clients().remove(expected) || dependency->suppliers().remove(expected)) return {};
    return different(nullptr, expected);
  }
  auto reset_import = [&](Element& placeholder) -> ResetReferenceResult {
    auto* ns = parent != nullptr ? parent->try_cast<Namespace>() : nullptr;
    if (ns == nullptr) return {};
    Element* current = relationship.target_element();
    if (current != &expected) return different(current, expected);
    Hint hint;
    replace_in(*ns, ns->children(), relationship, placeholder, hint, "children", false);
    return {};
  };
  if (relationship.is(Types::MembershipImport)) return reset_import(*placeholder_membership_reference());
  if (relationship.is(Types::NamespaceImport)) return reset_import(*placeholder_namespace_reference());
  if (is_membership_kind(kind)) {
    auto& membership = static_cast<Membership&>(relationship);
    if (membership.member_element() != &expected) return different(membership.member_element(), expected);
    auto reset = [&] {
      return !set_reference_on(membership, *placeholder_feature_reference(), std::nullopt);
    };
    NORVEX_POSTCONDITION(reset(),
                         "set_reference_on(referent, placeholder_feature_reference(), std::nullopt)");
    return {};
  }
  if (auto* annotation = relationship.try_cast<Annotation>()) {
    GenericRelatedElements* about = parent != nullptr ? annotations_of(*parent) : nullptr;
    if (about == nullptr) return {};
    Element* current = annotation->annotated_end().node;
    if (current != &expected) return different(current, expected);
    Hint hint;
    replace_in(*parent, *about, relationship, *placeholder_namespace_reference(), hint, "about", false);
    return {};
  }
  Type* owner = parent != nullptr ? parent->try_cast<Type>() : nullptr;
  if (is_chaining_like(kind)) {
    if (owner == nullptr) return {};
    Element* target = relationship.target_element();
    if (!is_set(target)) return different(nullptr, expected);
    if (target != &expected) return different(target, expected);
    Hint hint;
    replace_in(*owner, owner->type_relationships_container(), relationship, *placeholder_feature_reference(),
               hint, "type relationships", false);
    return {};
  }
  auto& typed = static_cast<detail::TypeRelationship&>(relationship);
  if (owner != nullptr) {
    Element* target = typed.target();
    if (target != &expected) return different(target, expected);
    Element& placeholder =
        is_subtype_of(kind, Types::Subclassification) || kind == Types::ConjugatedPortTyping
            ? static_cast<Element&>(*placeholder_conjugated_port_definition_reference())
            : static_cast<Element&>(*placeholder_feature_reference());
    Hint hint;
    replace_in(*owner, declaration_container(*owner, relationship), relationship, placeholder, hint,
               declaration_container_name(relationship), false);
    return {};
  }
  for (RelationshipEnd end : {RelationshipEnd::Source, RelationshipEnd::Target}) {
    OwnedNodeReference<Type>& slot = end_of(typed, end);
    if (slot.node != &expected) continue;
    Element& placeholder = *select_placeholder_reference(end_kind(kind, end));
    auto set = [&] { return typed.try_set(slot, static_cast<Type&>(placeholder)).has_value(); };
    NORVEX_POSTCONDITION(set());
    return {};
  }
  return different(nullptr, expected);
}

}  // namespace norvex::sysml

#include "sysml.model/member_accessor.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include "core/contract.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"

namespace norvex::sysml {

namespace detail {
namespace {

// The slot's current element as the checks see it, so that a slot holding a relationship without an
// admitted element reports the same condition wherever it is found.
struct CurrentMember {
  Element* element;
  OptionalNodeRef<Element> get() const noexcept { return element; }
};

void require_member(Element* element) {
  auto self = [element] { return CurrentMember{element}; };
  NORVEX_POSTCONDITION(self().get().has_value());
}

// A slot whose relationship holds no admitted element comes from outside (a model read from a file, or
// two accessors of different kinds over one slot): the caller asked for something the slot cannot give.
[[noreturn]] void throw_not_admitted(const Relationship& slot, Types admitted) {
  const Element* target = slot.target_element();
  throw std::invalid_argument(
      fmt::format("The {} of the member slot holds {} instead of a {} element", slot.type_id(),
                  target != nullptr ? type_name(target->type_id()) : "nothing", admitted));
}

// Takes the relationship's target out of the slot's member hooks and drops it, whatever its kind.
void drop_target(Element& owner, Relationship& relationship) {
  if (Element* target = relationship.target_element()) owner.on_member_removed(relationship, *target);
  relationship.remove_target(false);
}

bool owns_by_kind(Types relationship) noexcept {
  return is_subtype_of(relationship, Types::OwningMembership);
}

void apply_transition_kind(Relationship* slot, const MemberSlotTraits& traits) {
  if (!traits.transition_kind) return;
  require_member(slot);
  set_transition_feature_kind(static_cast<TransitionFeatureMembership&>(*slot), *traits.transition_kind);
}

// Stores the relationship, makes the owner own it, attaches the element and runs the added hook.
void attach(Element& owner, Relationship*& slot, Relationship& relationship, Element& element, NameID name) {
  slot = &relationship;
  Element::take_ownership(owner, relationship);
  RelatedElementOptions options = owns_by_kind(relationship.type_id())
                                      ? RelatedElementOptions::owning()
                                      : RelatedElementOptions::referencing(name);
  options.name = name;
  relationship.set_related_element(element, options);
  owner.on_member_added(relationship, element);
}

}  // namespace

Element* admitted_member(const Relationship* slot, Types admitted) noexcept {
  if (slot == nullptr) return nullptr;
  Element* target = slot->target_element();
  return target != nullptr && is_subtype_of(target->type_id(), admitted) ? target : nullptr;
}

[[noreturn]] void missing_member_element(const Relationship& slot) {
  throw_not_admitted(slot, Types::ReferenceUsage);
}

MemberSlotRecord set_member(Element& owner, Relationship*& slot, const MemberSlotTraits& traits,
                            MemberSpec spec, Element& element, NameID name) {
  Element* current = admitted_member(slot, traits.admitted);
  bool reuse = slot != nullptr &&
               (spec.relationship != nullptr ? slot == spec.relationship : slot->type_id() == spec.kind);
  MemberSlotRecord result{};
  if (reuse && current == &element) {
    result = {slot->type_id(), element.type_id(), slot, &element};
    apply_transition_kind(slot, traits);
    return result;
  }
  // An element of a kind the slot does not admit is replaced like an admitted one.
  if (reuse) {
    drop_target(owner, *slot);
    Relationship& relationship = *slot;
    slot = nullptr;
    attach(owner, slot, relationship, element, name);
  } else {
    if (slot != nullptr) {
      Relationship& old = *slot;
      drop_target(owner, old);
      slot = nullptr;
      owner.document_ref().release_element(old);
    }
    Relationship& relationship = spec.relationship != nullptr
                                     ? *spec.relationship
                                     : owner.document_ref().construct(spec.kind).cast<Relationship>();
    attach(owner, slot, relationship, element, name);
  }
  apply_transition_kind(slot, traits);
  return {slot->type_id(), element.type_id(), slot, &element};
}

Element* remove_member(Element& owner, Relationship*& slot, Types admitted, bool keep) {
  if (slot == nullptr) return nullptr;
  Element* current = admitted_member(slot, admitted);
  Relationship& relationship = *slot;
  if (current == nullptr) {
    // Only an admitted element can be handed back; a plain removal drops whatever the slot holds.
    if (keep) throw_not_admitted(relationship, admitted);
    drop_target(owner, relationship);
    slot = nullptr;
    owner.document_ref().release_element(relationship);
    return nullptr;
  }
  owner.on_member_removed(relationship, *current);
  relationship.remove_target(keep);
  slot = nullptr;
  owner.document_ref().release_element(relationship);
  return current;
}

MemberSlotRecord add_member(Element& owner, Relationship*& slot, const MemberSlotTraits& traits) {
  if (slot != nullptr) {
    Element* current = admitted_member(slot, traits.admitted);
    if (current == nullptr) throw_not_admitted(*slot, traits.admitted);
    return {slot->type_id(), current->type_id(), slot, current};
  }
  GeneratedDocument& document = owner.document_ref();
  Element& element = document.construct(traits.default_element);
  Relationship& relationship = document.construct(traits.default_relationship).cast<Relationship>();
  attach(owner, slot, relationship, element, NameID::Regular);
  apply_transition_kind(slot, traits);
  return {relationship.type_id(), element.type_id(), &relationship, &element};
}

MemberSlotRecord set_member_chain(Element& owner, Relationship*& slot, std::span<Feature* const> chain) {
  Feature* feature = nullptr;
  if (slot != nullptr && slot->type_id() == Types::OwningMembership) {
    Element* target = slot->target_element();
    if (target != nullptr && target->type_id() == Types::Feature) {
      feature = static_cast<Feature*>(target);
      RelatedElements::clear(*feature, feature->type_relationships_container());
    }
  }
  if (feature == nullptr) {
    feature = &owner.document_ref().create<Feature>();
    MemberSlotTraits traits{Types::Feature, Types::OwningMembership, Types::Feature, std::nullopt};
    set_member(owner, slot, traits, {Types::OwningMembership}, *feature, NameID::Regular);
  }
  for (Feature* link : chain)
    RelatedElements::push_back({*feature, feature->type_relationships_container(),
                                Type::TypeRelationshipsContainer::config(), Ownership::automatic},
                               {*link, Types::FeatureChaining, Ownership::automatic, NameID::Regular});
  return {slot->type_id(), Types::Feature, slot, feature};
}

Element& construct_member(Element& owner, Types kind) { return owner.document_ref().construct(kind); }

Element& construct_expression(Element& owner, Types kind) {
  // Refused before anything is built, so a wrong kind leaves no orphan behind.
  if (!is_subtype_of(kind, Types::Expression))
    throw std::invalid_argument(fmt::format("Cannot cast {} to {}", kind, Types::Expression));
  return owner.document_ref().construct(kind);
}

}  // namespace detail

}  // namespace norvex::sysml

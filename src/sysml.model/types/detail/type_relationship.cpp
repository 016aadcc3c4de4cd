#include "sysml.model/types/detail/type_relationship.hpp"

#include "core/contract.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/class/feature.hpp"
#include "sysml.model/generated/class/feature_chaining.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"
#include "sysml.model/types/reference_accessor.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml::detail {

namespace {

Type* as_type(Element* e) noexcept { return e != nullptr ? e->try_cast<Type>() : nullptr; }

// Appends one FeatureChaining per feature, in order; each references its feature by its regular name.
void append_chainings(Feature& chaining, std::span<Feature* const> chain) {
  for (Feature* feature : chain)
    RelatedElements::push_back({chaining, chaining.type_relationships_container(),
                                Type::TypeRelationshipsContainer::config(), Ownership::automatic},
                               {*feature, Types::FeatureChaining, Ownership::automatic, NameID::Regular});
}

}  // namespace

Type* TypeRelationship::source() const noexcept {
  return source_.node != nullptr ? source_.node : owning_type();
}

Type* TypeRelationship::owning_type() const noexcept {
  return source_.empty() ? as_type(parent_element()) : nullptr;
}

bool TypeRelationship::modifiable() const noexcept { return as_type(parent_element()) == nullptr; }

Element* TypeRelationship::owning_related_element() const noexcept { return owning_type(); }

Element* TypeRelationship::source_element() const noexcept { return source(); }

Element* TypeRelationship::target_element() const noexcept { return target_.node; }

void TypeRelationship::set_related_element(Element& element, RelatedElementOptions options) {
  if (!source_.empty()) {
    release_end(source_.node, source_.link, false);
    source_.clear();
  }
  Type* target = element.try_cast<Type>();
  NORVEX_POSTCONDITION(target, "Can only specialize Types! {} is not a Type", element.type_id());
  if (options.owned()) {
    Element::take_ownership(*this, element);
    target_ = {target, ReferenceLink::none()};
    return;
  }
  reference_target(target_, *target, options.name);
}

void TypeRelationship::remove_target(bool keep) {
  release_end(target_.node, target_.link, keep);
  target_.clear();
}

OptionalNodeRef<Type> TypeRelationship::try_set(OwnedNodeReference<Type>& end, Type& element, NameID name) {
  if (!modifiable()) return {};
  if (!end.empty()) {
    release_end(end.node, end.link, false);
    end.clear();
  }
  check_alive_referent();
  RelationshipEnd which = &end == &source_ ? RelationshipEnd::Source : RelationshipEnd::Target;
  end = {&element, make_link(element, which, name)};
  return element;
}

OptionalNodeRef<Type> TypeRelationship::set_owned(OwnedNodeReference<Type>& end, Type& element) {
  if (!modifiable()) return {};
  release_end(end.node, end.link, false);
  end.clear();
  Element::take_ownership(*this, element);
  end = {&element, ReferenceLink::none()};
  return element;
}

OptionalNodeRef<Feature> TypeRelationship::set_node_chain(OwnedNodeReference<Type>& end,
                                                          std::span<Feature* const> chain) {
  if (!modifiable()) return {};
  Feature* chaining = nullptr;
  if (end.owned()) {
    chaining = end.node->try_cast<Feature>();
    NORVEX_POSTCONDITION(chaining != nullptr, "Owned related feature must be a Feature");
    RelatedElements::clear(*chaining, chaining->type_relationships_container());
  } else {
    if (end.referenced()) {
      release_end(end.node, end.link, false);
      end.clear();
    }
    chaining = &document_ref().create<Feature>();
    Element::take_ownership(*this, *chaining);
  }
  append_chainings(*chaining, chain);
  end = {chaining, ReferenceLink::none()};
  return *chaining;
}

void TypeRelationship::do_update_reference_link(BasicAstNode& node, ReferenceMetadata metadata,
                                                std::optional<ReferenceLink> link) {
  OwnedNodeReference<Type>& end = end_of(metadata) == RelationshipEnd::Target ? target_ : source_;
  if (end.node == nullptr || static_cast<BasicAstNode*>(end.node) != &node) return refuse_link(node, link);
  Element* element = end.node;
  if (!update_end(element, end.link, link)) return;
  end.node = nullptr;
  // A relationship owned by a type keeps naming a target: the placeholder of the kind its metaclass
  // declares first for that end (an explicit source never comes with a type owner).
  const auto& ends = detail::relationship_end_types[static_cast<std::size_t>(type_id())];
  if (auto placeholder = placeholder_for_vanished_target(ends.targets.front(), metadata))
    end = {placeholder->first, placeholder->second};
}

VisitAction TypeRelationship::visit_owned_a(ChildrenVisitor& visitor) const {
  return visit_node_vector(visitor, owned_relationships_);
}

VisitAction TypeRelationship::visit_owned_b(ChildrenVisitor& visitor) const {
  return visit_node_vector(visitor, owned_relationships_);
}

VisitAction TypeRelationship::visit_owned_c(ChildrenVisitor& visitor) const {
  return visit_node_vector(visitor, owned_relationships_);
}

VisitAction TypeRelationship::visit_all_owned(ChildrenVisitor& visitor) const {
  if (source_.owned() && visit_one(visitor, source_.node) == VisitAction::Stop) return VisitAction::Stop;
  if (target_.owned() && visit_one(visitor, target_.node) == VisitAction::Stop) return VisitAction::Stop;
  return visit_node_vector(visitor, owned_relationships_);
}

void TypeRelationship::reset() {
  drop_link(source_);
  drop_link(target_);
  owned_relationships_.clear();
  Relationship::reset();
}

}  // namespace norvex::sysml::detail

namespace norvex::sysml {

Feature& make_feature_chain(Element& context, std::span<Feature* const> chain) {
  Feature& chaining = context.document_ref().create<Feature>();
  detail::append_chainings(chaining, chain);
  return chaining;
}

}  // namespace norvex::sysml

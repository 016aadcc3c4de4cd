#pragma once
// The shared implementation base of the two-ended type relationships.
//
// TypeRelationship (Specialization and its subclasses, TypeFeaturing, FeatureInverting, Conjugation,
// Disjoining) relates a source Type to a target Type. The explicit source is empty in the common case,
// where the relationship is owned by its source Type; a relationship declared on its own (owned through
// a membership) names both ends and only then can its ends be changed through `try_set`, `set_owned` and
// `set_node_chain`.

#include <span>

#include "sysml.model/generated/class/relationship.hpp"

namespace norvex::sysml {
class Type;
class Feature;
}  // namespace norvex::sysml

namespace norvex::sysml::detail {

class TypeRelationship : public Relationship {
 public:
  using Relationship::Relationship;

  OwnedNodeReference<Type>& source_end() noexcept { return source_; }
  const OwnedNodeReference<Type>& source_end() const noexcept { return source_; }
  OwnedNodeReference<Type>& target_end() noexcept { return target_; }
  const OwnedNodeReference<Type>& target_end() const noexcept { return target_; }
  NodeRefVector<Element>& owned_relationships_list() noexcept { return owned_relationships_; }
  const NodeRefVector<Element>& owned_relationships_list() const noexcept { return owned_relationships_; }

  // The explicit source, else the owner when it is a Type.
  Type* source() const noexcept;
  Type* target() const noexcept { return target_.node; }
  // The owner when the explicit source is empty and the owner is a Type.
  Type* owning_type() const noexcept;
  // False when the relationship is owned by a Type: then its ends are those of its owner's declaration.
  bool modifiable() const noexcept;

  OptionalNodeRef<Type> try_set(OwnedNodeReference<Type>& end, Type& element, NameID name = NameID::Regular);
  OptionalNodeRef<Type> set_owned(OwnedNodeReference<Type>& end, Type& element);
  OptionalNodeRef<Feature> set_node_chain(OwnedNodeReference<Type>& end, std::span<Feature* const> chain);

  Element* owning_related_element() const noexcept override;
  Element* source_element() const noexcept override;
  Element* target_element() const noexcept override;
  void set_related_element(Element& element, RelatedElementOptions options) override;
  void remove_target(bool keep) override;
  void do_update_reference_link(BasicAstNode& node, ReferenceMetadata metadata,
                                std::optional<ReferenceLink> link) override;

  VisitAction visit_owned_a(ChildrenVisitor& visitor) const override;
  VisitAction visit_owned_b(ChildrenVisitor& visitor) const override;
  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  VisitAction visit_all_owned(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  OwnedNodeReference<Type> source_;
  OwnedNodeReference<Type> target_;
  NodeRefVector<Element> owned_relationships_;
};

}  // namespace norvex::sysml::detail

#pragma once
// Membership: the relationship between a namespace and a member.
//
// Shape: the member element end and the list of relationships that the membership owns in its body.
// A relationship of kind exactly Membership references its member; every OwningMembership kind owns
// it (the kind decides, not the options). Setting a new referenced member unregisters the old
// reference first, so the old target's document is not held by a reference nobody stores. Slot 12 visits the
// owned member element first, then the list.

#include "sysml.model/generated/class/relationship.hpp"

namespace norvex::sysml {

class Membership : public Relationship {
 public:
  using Relationship::Relationship;

  // The member element, or null.
  Element* member_element() const noexcept { return member_.node; }
  const OwnedNodeReference<Element>& member_end() const noexcept { return member_; }
  // The element owned through this membership, or null for a referencing one.
  Element* owned_member_element() const noexcept { return member_.owned() ? member_.node : nullptr; }
  NodeRefVector<Element>& owned_relationships_list() noexcept { return owned_relationships_; }

  // A plain Membership names its member by its own (alias) names; every other kind by its member's.
  std::optional<StringID> member_name() const;
  std::optional<StringID> member_short_name() const;
  // The member element's identifier; nil without a member element.
  UUID member_element_id() const;
  // The owner when it is a Namespace, else null.
  Namespace* membership_owning_namespace() const noexcept;
  // Only an unnamed plain Membership can be the initial node of a succession.
  bool is_initial_node() const noexcept;
  void set_is_initial_node(bool value) noexcept;
  const NodeRefVector<Element>& owned_relationships_list() const noexcept { return owned_relationships_; }

  Element* owning_related_element() const noexcept override;
  Element* source_element() const noexcept override;
  Element* target_element() const noexcept override { return member_.node; }
  void set_related_element(Element& element, RelatedElementOptions options) override;
  void remove_target(bool keep) override;
  // A vanished referenced member is replaced by the placeholder feature, also in the owner's children.
  void do_update_reference_link(BasicAstNode& target, ReferenceMetadata metadata,
                                std::optional<ReferenceLink> link) override;

  VisitAction visit_owned_a(ChildrenVisitor& visitor) const override;
  VisitAction visit_owned_b(ChildrenVisitor& visitor) const override;
  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  VisitAction visit_all_owned(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  OwnedNodeReference<Element> member_;
  NodeRefVector<Element> owned_relationships_;
};

}  // namespace norvex::sysml

#pragma once
// Import: the relationship through which a namespace imports a namespace or a membership. The imported
// element is referenced, or owned (a filter package); the body list holds the relationships written in
// the import's body.

#include "sysml.model/generated/class/relationship.hpp"

namespace norvex::sysml {

class Import : public Relationship {
 public:
  using Relationship::Relationship;

  Element* imported_element() const noexcept { return imported_.node; }
  const OwnedNodeReference<Element>& imported_end() const noexcept { return imported_; }
  NodeRefVector<Element>& owned_relationships_list() noexcept { return owned_relationships_; }
  const NodeRefVector<Element>& owned_relationships_list() const noexcept { return owned_relationships_; }

  Element* source_element() const noexcept override { return parent_element(); }
  Element* target_element() const noexcept override { return imported_.node; }
  void set_related_element(Element& element, RelatedElementOptions options) override;
  void remove_target(bool keep) override;
  void do_update_reference_link(BasicAstNode& target, ReferenceMetadata metadata,
                                std::optional<ReferenceLink> link) override;

  VisitAction visit_owned_a(ChildrenVisitor& visitor) const override;
  VisitAction visit_owned_b(ChildrenVisitor& visitor) const override;
  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  VisitAction visit_all_owned(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  OwnedNodeReference<Element> imported_;
  NodeRefVector<Element> owned_relationships_;
};

}  // namespace norvex::sysml

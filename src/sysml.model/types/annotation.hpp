#pragma once
// Annotation: relates an annotating element (its source, which it may own) to the annotated element
// (its target, referenced). Its only owned child is an owned annotating element.

#include "sysml.model/generated/class/relationship.hpp"

namespace norvex::sysml {

class Annotation : public Relationship {
 public:
  using Relationship::Relationship;

  Element* annotating_element() const noexcept { return annotating_.node; }
  const OwnedNodeReference<Element>& annotating_end() const noexcept { return annotating_; }
  const OwnedNodeReference<Element>& annotated_end() const noexcept { return annotated_; }
  // Makes the annotation own its annotating element.
  void set_owned_annotating_element(Element& element);

  Element* source_element() const noexcept override { return annotating_.node; }
  Element* target_element() const noexcept override { return annotated_.node; }
  // Annotations own their related element, the annotating element; with a referencing option the
  // annotated element is set instead.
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
  OwnedNodeReference<Element> annotating_;
  OwnedNodeReference<Element> annotated_;
};

}  // namespace norvex::sysml

#pragma once
// Annotation: relates an annotating element to the element it annotates, from either side. Owned by an
// annotating element (a comment with an `about` list, or metadata), it references the annotated
// element; owned by the annotated element, it owns its annotating element. Its only owned child is an
// owned annotating element.

#include "sysml.model/generated/class/relationship.hpp"

namespace norvex::sysml {

// Whether elements of the metaclass annotate (comments, documentation, textual representations, metadata).
bool is_annotating_kind(Types type) noexcept;

class Annotation : public Relationship {
 public:
  using Relationship::Relationship;

  // The referenced annotated element, else an owner that is not annotating.
  Element* annotated_element() const noexcept;
  // The owner, when the annotated element is not referenced.
  Element* owning_annotated_element() const noexcept;
  // The owned annotating element, else an owner that is annotating.
  Element* annotating_element() const noexcept;
  // The owner when it is annotating.
  Element* owning_annotating_element() const noexcept;
  Element* owned_annotating_element() const noexcept { return annotating_.node; }
  // Sets the annotated element by reference; false, and nothing changes, when the owner does not annotate.
  bool try_set_annotated_element(Element& element, NameID name = NameID::Regular);
  const OwnedNodeReference<Element>& annotating_end() const noexcept { return annotating_; }
  const OwnedNodeReference<Element>& annotated_end() const noexcept { return annotated_; }
  // Makes the annotation own its annotating element.
  void set_owned_annotating_element(Element& element);

  Element* source_element() const noexcept override { return annotating_.node; }
  Element* target_element() const noexcept override { return annotated_.node; }
  // With the owned option an annotating element becomes the owned annotating element; anything else
  // is tried as the annotated element.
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

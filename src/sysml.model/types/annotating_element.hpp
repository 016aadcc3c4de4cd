#pragma once
// AnnotatingElement: comments, documentation and textual representations. Its only children are the
// annotations it owns, kept in one related-elements container.

#include "sysml.model/containers.hpp"
#include "sysml.model/generated/class/element.hpp"

namespace norvex::sysml {

class AnnotatingElement : public Element {
 public:
  using AnnotationsContainer = RelatedElements<Kinds<Annotation>, Kinds<Element>>;

  using Element::Element;

  AnnotationsContainer& annotations() noexcept { return annotations_; }
  const AnnotationsContainer& annotations() const noexcept { return annotations_; }

  VisitAction visit_owned_a(ChildrenVisitor& visitor) const override;
  VisitAction visit_owned_b(ChildrenVisitor& visitor) const override;
  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  VisitAction visit_all_owned(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  AnnotationsContainer annotations_;
};

}  // namespace norvex::sysml

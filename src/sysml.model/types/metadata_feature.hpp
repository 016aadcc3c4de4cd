#pragma once
// MetadataFeature: metadata that annotates the elements it is about. It keeps its owned (Annotation,
// annotated element) pairs in one related-elements container, like every annotating element, visited
// after the rest of its owned elements.

#include "sysml.model/generated/class/feature.hpp"

namespace norvex::sysml {

class MetadataFeature : public Feature {
 public:
  using AnnotationsContainer = RelatedElements<Kinds<Annotation>, Kinds<Element>>;

  using Feature::Feature;

  AnnotationsContainer& annotations() noexcept { return annotations_; }
  const AnnotationsContainer& annotations() const noexcept { return annotations_; }

  VisitAction visit_all_owned(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  AnnotationsContainer annotations_;
};

}  // namespace norvex::sysml

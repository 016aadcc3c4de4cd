#pragma once
// MetadataUsage: metadata that annotates the elements it is about. It keeps its owned (Annotation,
// annotated element) pairs in one related-elements container, like every annotating element, visited
// after the rest of its owned elements.

#include "sysml.model/generated/class/item_usage.hpp"

namespace norvex::sysml {

class MetadataUsage final : public ItemUsage {
 public:
  using AnnotationsContainer = RelatedElements<Kinds<Annotation>, Kinds<Element>>;

  using ItemUsage::ItemUsage;

  AnnotationsContainer& annotations() noexcept { return annotations_; }
  const AnnotationsContainer& annotations() const noexcept { return annotations_; }

  VisitAction visit_all_owned(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  AnnotationsContainer annotations_;
};

}  // namespace norvex::sysml

#pragma once
// DeclarationRelationship: the shared implementation base of FeatureChaining, Intersecting, Unioning
// and Differencing, which relate the element that declares them (always their owner) to a target Type.
// An owned target must be exactly a Feature (an owned feature chain).

#include "sysml.model/generated/class/relationship.hpp"

namespace norvex::sysml {
class Type;
}  // namespace norvex::sysml

namespace norvex::sysml::detail {

class DeclarationRelationship : public Relationship {
 public:
  using Relationship::Relationship;

  OwnedNodeReference<Type>& target_end() noexcept { return target_; }
  const OwnedNodeReference<Type>& target_end() const noexcept { return target_; }
  Type* target() const noexcept { return target_.node; }
  // The owner as a Type, or null.
  Type* owning_type() const noexcept;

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
  OwnedNodeReference<Type> target_;
};

}  // namespace norvex::sysml::detail

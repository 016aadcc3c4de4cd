#pragma once
// Import: the relationship through which a namespace imports a namespace or a membership. The imported
// element is referenced, or owned (the package holding a filtered import's conditions); the body list
// holds the relationships written in the import's body. A target that vanishes is replaced by the
// placeholder namespace, so an import never dangles.

#include "sysml.model/generated/class/relationship.hpp"

namespace norvex::sysml {

class Import : public Relationship {
 public:
  using Relationship::Relationship;

  // The stored target: a Membership, a Namespace or null.
  Element* import_target() const noexcept { return imported_.node; }
  // The member element of a membership target, else the target itself.
  Element* imported_element() const noexcept;
  // The owner when it is a Namespace.
  Namespace* import_owning_namespace() const noexcept;

  bool is_recursive() const noexcept { return flag(flags::import_recursive); }
  void set_is_recursive(bool value) noexcept { set_flag(flags::import_recursive, value); }
  bool is_import_all() const noexcept { return flag(flags::import_all); }
  // Exposes always import all: false, and no change, for them.
  bool try_set_is_import_all(bool value) noexcept;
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

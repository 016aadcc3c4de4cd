#pragma once
// Dependency: a relationship between lists of client and supplier elements. This class holds what its
// child walks need: the prefix container (metadata before the declaration) and the body vector of the
// relationships written in its body. Its end lists come with its accessors.

#include "sysml.model/generated/class/relationship.hpp"

namespace norvex::sysml {

class Dependency : public Relationship {
 public:
  using PrefixesContainer = RelatedElements<Kinds<Membership>, Kinds<Element>>;

  using Relationship::Relationship;

  PrefixesContainer& prefixes() noexcept { return prefixes_; }
  const PrefixesContainer& prefixes() const noexcept { return prefixes_; }
  NodeRefVector<Element>& body() noexcept { return body_; }
  const NodeRefVector<Element>& body() const noexcept { return body_; }

  Element* source_element() const noexcept override { return nullptr; }
  Element* target_element() const noexcept override { return nullptr; }
  void set_related_element(Element& element, RelatedElementOptions options) override;
  void remove_target(bool keep) override;

  VisitAction visit_owned_a(ChildrenVisitor& visitor) const override;
  VisitAction visit_owned_b(ChildrenVisitor& visitor) const override;
  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  VisitAction visit_all_owned(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  PrefixesContainer prefixes_;
  NodeRefVector<Element> body_;
};

}  // namespace norvex::sysml

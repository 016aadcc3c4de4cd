#pragma once
// ElementFilterMembership: the membership of a filter condition. A condition written in the filter
// package of a filtered import or expose is private, whatever visibility was written; the ownership
// hooks enforce that whenever the membership gets a new parent or scoped owner.

#include "sysml.model/generated/class/owning_membership.hpp"

namespace norvex::sysml {

class Expression;

class ElementFilterMembership : public OwningMembership {
 public:
  using OwningMembership::OwningMembership;

  // The member element when it is an Expression.
  Expression* condition() const noexcept;

  void on_parent_changed(OptionalNodeRef<BasicAstNode> old_parent,
                         OptionalNodeRef<BasicAstNode> new_parent) override;
  void on_scoped_owner_changed(OptionalNodeRef<BasicAstNode> old_parent,
                               OptionalNodeRef<BasicAstNode> new_parent, OptionalNodeRef<Element> old_owner,
                               OptionalNodeRef<Element> new_owner) override;

 private:
  void apply_filter_visibility() noexcept;
};

}  // namespace norvex::sysml

#include "sysml.model/types/element_filter_membership.hpp"

#include "sysml.model/generated/all_elements.hpp"

namespace norvex::sysml {

Expression* ElementFilterMembership::condition() const noexcept {
  Element* member = member_element();
  return member != nullptr ? member->try_cast<Expression>() : nullptr;
}

void ElementFilterMembership::apply_filter_visibility() noexcept {
  Element* package = parent_element();
  if (package == nullptr || package->type_id() != Types::Package) return;
  Element* import = package->parent_element();
  if (import == nullptr || !import->is(Types::NamespaceImport)) return;
  set_visibility(VisibilityKind::Private);
}

void ElementFilterMembership::on_parent_changed(OptionalNodeRef<BasicAstNode> old_parent,
                                                OptionalNodeRef<BasicAstNode> new_parent) {
  OwningMembership::on_parent_changed(old_parent, new_parent);
  apply_filter_visibility();
}

void ElementFilterMembership::on_scoped_owner_changed(OptionalNodeRef<BasicAstNode> old_parent,
                                                      OptionalNodeRef<BasicAstNode> new_parent,
                                                      OptionalNodeRef<Element> old_owner,
                                                      OptionalNodeRef<Element> new_owner) {
  OwningMembership::on_scoped_owner_changed(old_parent, new_parent, old_owner, new_owner);
  apply_filter_visibility();
}

}  // namespace norvex::sysml

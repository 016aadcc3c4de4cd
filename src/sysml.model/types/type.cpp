#include "sysml.model/types/type.hpp"

#include "sysml.model/document.hpp"
#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

RedefinedNameList& Type::redefined_names() {
  if (redefined_names_ == nullptr)
    redefined_names_ = &static_cast<SysMLDocument&>(document_ref()).acquire_redefined_name_list();
  return *redefined_names_;
}

VisitAction Type::visit_declaration_group(ChildrenVisitor& visitor, bool heritage_first) const {
  if (heritage_first) {
    if (visit_related_elements(visitor, heritage_) == VisitAction::Stop) return VisitAction::Stop;
    if (visit_one(visitor, declared_multiplicity_member()) == VisitAction::Stop) return VisitAction::Stop;
  } else {
    if (visit_one(visitor, declared_multiplicity_member()) == VisitAction::Stop) return VisitAction::Stop;
    if (visit_related_elements(visitor, heritage_) == VisitAction::Stop) return VisitAction::Stop;
  }
  return visit_related_elements(visitor, type_relationships_);
}

VisitAction Type::visit_type_owned(ChildrenVisitor& visitor) const {
  return visit_declaration_group(visitor, false);
}

VisitAction Type::visit_all_owned(ChildrenVisitor& visitor) const {
  if (visit_related_elements(visitor, prefixes()) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_type_owned(visitor) == VisitAction::Stop) return VisitAction::Stop;
  return visit_owned_c(visitor);
}

void Type::reset() {
  heritage_.clear();
  type_relationships_.clear();
  clear_members();
  if (RedefinedNameList* table = std::exchange(redefined_names_, nullptr))
    static_cast<SysMLDocument&>(document_ref()).release_redefined_name_list(*table);
  Namespace::reset();
}

}  // namespace norvex::sysml

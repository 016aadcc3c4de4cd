// The checks of the case rules: the number of objectives and subjects of case definitions and usages, the
// position of their subject, the objective membership, the owner of a requirement verification and what
// an included use case references.

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/sysml_b_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml {
namespace {

void check_only_one_objective(const Namespace& element, ValidationContext<SysMLTraits> context,
                              const Message<0>& message) {
  static const detail::MetaclassSet objective = detail::MetaclassSet::exactly({Types::ObjectiveMembership});
  detail::check_at_most_one(element.children(), objective.mask(), {context, message, "objective"});
}

}  // namespace

void CaseDefinitionOnlyOneObjective::operator()(node_type element,
                                                ValidationContext<SysMLTraits> context) const {
  check_only_one_objective(*element, context, at_most_one);
}

void CaseDefinitionOnlyOneSubject::operator()(node_type element,
                                              ValidationContext<SysMLTraits> context) const {
  detail::check_only_one_subject(*element, context, at_most_one);
}

void CaseDefinitionSubjectParameterPosition::operator()(node_type element,
                                                        ValidationContext<SysMLTraits> context) const {
  detail::check_subject_parameter_position(*element, context);
}

void CaseUsageOnlyOneObjective::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  check_only_one_objective(*element, context, at_most_one);
}

void CaseUsageOnlyOneSubject::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  detail::check_only_one_subject(*element, context, at_most_one);
}

void CaseUsageSubjectParameterPosition::operator()(node_type element,
                                                   ValidationContext<SysMLTraits> context) const {
  detail::check_subject_parameter_position(*element, context);
}

void ObjectiveMembershipIsComposite::operator()(node_type element,
                                                ValidationContext<SysMLTraits> context) const {
  detail::check_member_is_composite(*element, context, not_composite);
}

void ObjectiveMembershipOwningType::operator()(node_type element,
                                               ValidationContext<SysMLTraits> context) const {
  static const detail::MetaclassSet cases =
      detail::MetaclassSet::with_subtypes({Types::CaseDefinition, Types::CaseUsage});
  detail::check_owning_type(*element, context, cases.mask(), invalid_owner);
}

void RequirementVerificationMembershipOwningType::operator()(node_type element,
                                                             ValidationContext<SysMLTraits> context) const {
  // Only the objective requirement of a case verifies; a membership without an owner is reported too.
  const Element* owner = element->parent_element();
  if (owner != nullptr && owner->is(Types::RequirementUsage)) {
    const auto objective = owner->owning_relationship();
    if (objective.has_value() && objective->type_id() == Types::ObjectiveMembership) return;
  }
  context.report(detail::element_args(*element), invalid_owner);
}

void IncludeUseCaseUsageReference::operator()(node_type element,
                                              ValidationContext<SysMLTraits> context) const {
  static const detail::MetaclassSet use_cases = detail::MetaclassSet::with_subtypes({Types::UseCaseUsage});
  detail::check_usage_reference(*element, context, use_cases.mask(), not_use_case);
}

}  // namespace norvex::sysml

// The checks of the assertion and requirement rules: what assert and satisfy usages reference, the owners
// of actor, subject, stakeholder and requirement constraint memberships, composite constraints, and the
// number and position of the subjects of requirement definitions and usages.

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/sysml_b_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml {
namespace {

const detail::MetaclassSet& requirement_metaclasses() {
  static const detail::MetaclassSet set =
      detail::MetaclassSet::with_subtypes({Types::RequirementDefinition, Types::RequirementUsage});
  return set;
}

}  // namespace

void AssertConstraintUsageReference::operator()(node_type element,
                                                ValidationContext<SysMLTraits> context) const {
  static const detail::MetaclassSet constraints =
      detail::MetaclassSet::with_subtypes({Types::ConstraintUsage});
  detail::check_usage_reference(*element, context, constraints.mask(), not_constraint);
}

void ActorMembershipOwningType::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  detail::check_owning_type(*element, context, detail::requirement_or_case_metaclasses().mask(),
                            invalid_owner);
}

void RequirementConstraintMembershipIsComposite::operator()(node_type element,
                                                            ValidationContext<SysMLTraits> context) const {
  detail::check_member_is_composite(*element, context, not_composite);
}

void RequirementConstraintMembershipOwningType::operator()(node_type element,
                                                           ValidationContext<SysMLTraits> context) const {
  detail::check_owning_type(*element, context, requirement_metaclasses().mask(), invalid_owner);
}

void RequirementDefinitionOnlyOneSubject::operator()(node_type element,
                                                     ValidationContext<SysMLTraits> context) const {
  detail::check_only_one_subject(*element, context, at_most_one);
}

void RequirementDefinitionSubjectParameterPosition::operator()(node_type element,
                                                               ValidationContext<SysMLTraits> context) const {
  detail::check_subject_parameter_position(*element, context);
}

void RequirementUsageOnlyOneSubject::operator()(node_type element,
                                                ValidationContext<SysMLTraits> context) const {
  detail::check_only_one_subject(*element, context, at_most_one);
}

void RequirementUsageSubjectParameterPosition::operator()(node_type element,
                                                          ValidationContext<SysMLTraits> context) const {
  detail::check_subject_parameter_position(*element, context);
}

void SatisfyRequirementUsageReference::operator()(node_type element,
                                                  ValidationContext<SysMLTraits> context) const {
  static const detail::MetaclassSet requirements =
      detail::MetaclassSet::with_subtypes({Types::RequirementUsage});
  detail::check_usage_reference(*element, context, requirements.mask(), not_requirement);
}

void SubjectMembershipOwningType::operator()(node_type element,
                                             ValidationContext<SysMLTraits> context) const {
  detail::check_owning_type(*element, context, detail::requirement_or_case_metaclasses().mask(),
                            invalid_owner);
}

void StakeholderMembershipOwningType::operator()(node_type element,
                                                 ValidationContext<SysMLTraits> context) const {
  detail::check_owning_type(*element, context, requirement_metaclasses().mask(), invalid_owner);
}

}  // namespace norvex::sysml

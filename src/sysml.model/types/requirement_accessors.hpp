#pragma once
// Derived properties of memberships that own parameters, results, objectives and requirement
// constraints, and of requirement, rendering, occurrence-definition and satisfy-requirement
// elements. Every reader answers null for a missing member or one of another kind.

#include <optional>
#include <span>

#include "sysml.model/feature_direction.hpp"
#include "sysml.model/references.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex::sysml {

class Element;
class Feature;
class Expression;
class Type;
class ParameterMembership;
class ObjectiveMembership;
class ResultExpressionMembership;
class RequirementConstraintMembership;
class RequirementVerificationMembership;
class RequirementUsage;
class ConstraintUsage;
class ReferenceUsage;
class RenderingUsage;
class SatisfyRequirementUsage;
class FeatureReferenceExpression;

enum class RequirementConstraintKind : unsigned char { assumption = 0, requirement = 1 };

RequirementUsage* owned_objective_requirement(const ObjectiveMembership& membership) noexcept;
Feature* owned_member_parameter(const ParameterMembership& membership) noexcept;
// out for a return parameter, inout for the payload parameter of an accept action, else in.
FeatureDirectionKind parameter_direction(const ParameterMembership& membership) noexcept;
Expression* owned_result_expression(const ResultExpressionMembership& membership) noexcept;

RequirementConstraintKind requirement_constraint_kind(
    const RequirementConstraintMembership& membership) noexcept;
// Only a plain RequirementConstraintMembership takes a kind; its two subclasses are requirements.
bool set_requirement_constraint_kind(RequirementConstraintMembership& membership,
                                     RequirementConstraintKind kind) noexcept;
ConstraintUsage* owned_constraint(const RequirementConstraintMembership& membership) noexcept;
// The constraint the owned one references (through chains), or the owned one when it references none.
ConstraintUsage* referenced_constraint(const RequirementConstraintMembership& membership) noexcept;
RequirementUsage* owned_requirement(const RequirementVerificationMembership& membership) noexcept;
RequirementUsage* verified_requirement(const RequirementVerificationMembership& membership) noexcept;

bool is_individual(const Element& definition) noexcept;
void set_is_individual(Element& definition, bool value) noexcept;

// The first supertype of the usage's heritage of the admitted kinds.
Type* requirement_definition(const RequirementUsage& usage);
Type* rendering_definition(const RenderingUsage& usage);

RequirementUsage* satisfied_requirement(const SatisfyRequirementUsage& usage) noexcept;
// The referent of the subject's feature reference expression; null when the subject has none.
Feature* satisfaction_subject_target(const SatisfyRequirementUsage& usage) noexcept;

// Makes the subject's value a feature reference expression (reusing one, emptied) that references
// `target`, or that owns a new feature chaining exactly `chain`. std::invalid_argument when the usage
// has no subject reference usage.
FeatureReferenceExpression& set_satisfaction_subject_target(SatisfyRequirementUsage& usage, Element& target,
                                                            NameID name = NameID::Regular);
Feature& set_satisfaction_subject_chain(SatisfyRequirementUsage& usage, std::span<Feature* const> chain);

// The first body member of the expression that is a feature through a non-parameter membership.
Feature* expression_referent(const Expression& expression) noexcept;

class OwningMembership;
// The owned member's identifier (nil without a member element) and names: a plain membership's own
// names, any other kind's member's; absent without a member element.
UUID owned_member_element_id(const OwningMembership& membership);
std::optional<StringID> owned_member_name(const OwningMembership& membership);
std::optional<StringID> owned_member_short_name(const OwningMembership& membership);

// The feature that satisfies the requirement: the referent of the subject's feature reference
// expression, else (no subject slot, no value, a value of another kind) the feature bound to the
// subject parameter (the member of the first subject membership among the children) by the first
// binding connector that binds it.
Feature* satisfying_feature(const SatisfyRequirementUsage& usage);
// Releases the satisfaction-subject slot's membership and its member, and empties the slot.
void clear_satisfaction_subject(SatisfyRequirementUsage& usage);

// RequirementDefinition and RequirementUsage reqId: the declared short name.
std::optional<StringID> req_id(const Element& requirement) noexcept;
void set_req_id(Element& requirement, std::optional<StringID> value) noexcept;

}  // namespace norvex::sysml

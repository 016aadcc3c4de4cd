#pragma once
// Computed properties of feature chainings, invertings and typings, of feature memberships, feature
// values and framed concerns, of instantiation expressions and of included use cases. Each answers
// null when the end or member is missing or of another kind.

#include <optional>

#include "sysml.model/member_range.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/references.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"
#include "sysml.model/types/reference_accessor.hpp"

namespace norvex::sysml {

class Element;
class Feature;
class Type;
class Relationship;
class Expression;
class ConcernUsage;
class UseCaseUsage;
class FeatureChaining;
class FeatureInverting;
class FeatureTyping;
class FeatureMembership;
class FeatureValue;
class FramedConcernMembership;
class InstantiationExpression;
class IncludeUseCaseUsage;
class Membership;
class CrossSubsetting;

Feature* chaining_feature(const FeatureChaining& chaining) noexcept;
Feature* feature_chained(const FeatureChaining& chaining) noexcept;
Feature* inverting_feature(const FeatureInverting& inverting) noexcept;
// The explicit source, else an owner that is a feature.
Feature* feature_inverted(const FeatureInverting& inverting) noexcept;
Feature* typed_feature(const FeatureTyping& typing) noexcept;
Element* typing_type(const FeatureTyping& typing) noexcept;
// The owner when no explicit source is set and it is a feature.
Feature* owning_feature(const Relationship& relationship) noexcept;

Type* owning_type(const FeatureMembership& membership) noexcept;
Feature* owned_member_feature(const FeatureMembership& membership) noexcept;

bool is_initial(const FeatureValue& value) noexcept;
void set_is_initial(FeatureValue& value, bool initial) noexcept;
bool is_default(const FeatureValue& value) noexcept;
void set_is_default(FeatureValue& value, bool value_is_default) noexcept;
Feature* feature_with_value(const FeatureValue& value) noexcept;
Expression* value_of(const FeatureValue& value) noexcept;

ConcernUsage* owned_concern(const FramedConcernMembership& membership) noexcept;
ConcernUsage* referenced_concern(const FramedConcernMembership& membership) noexcept;

// The stored type of operator and trigger expressions, else the first type membership's type.
Type* instantiated_type(const InstantiationExpression& expression) noexcept;
Membership* instantiated_type_membership(const InstantiationExpression& expression) noexcept;

// The subsetted (target) and the subsetting (source) feature of a cross subsetting.
Feature* crossed_feature(const CrossSubsetting& subsetting) noexcept;
Feature* crossing_feature(const CrossSubsetting& subsetting) noexcept;

// Itself without a reference subsetting, else the referenced use case (through its chain).
UseCaseUsage* use_case_included(const IncludeUseCaseUsage& usage) noexcept;

class GenericRelatedElements;
// The first and the last FeatureChaining row of a related-elements list, or nothing.
std::optional<detail::RelatedElementResult> first_feature_chaining(
    const GenericRelatedElements& rows) noexcept;
std::optional<detail::RelatedElementResult> last_feature_chaining(
    const GenericRelatedElements& rows) noexcept;

// The arguments of an instantiation expression: the children of the argument owner, which is the
// expression itself except for a constructor expression, whose arguments belong to its result feature
// (the feature of its first return parameter membership). The read-only form uses the expression
// itself while that result is missing; the mutable form creates it.
MemberRangeRef instantiation_arguments(const InstantiationExpression& expression) noexcept;
MemberRangeRef instantiation_arguments(InstantiationExpression& expression);
// Appends an argument to the range's owner: a new Feature through a ParameterMembership, whose new
// FeatureValue owns the expression; returns the (FeatureValue, expression) row. std::invalid_argument
// when the owner is not a type, or for a metaclass that is not an Expression (checked before anything
// is created).
detail::RelatedElementResult append_argument(const MemberRangeRef& arguments, Expression& expression);
detail::RelatedElementResult append_argument(const MemberRangeRef& arguments, Types kind);

// The views of the ends of invertings and typings, through which they are read and replaced: the
// inverting (target) and inverted (source) feature, the typed feature (source) and the type (target).
ChainedReferenceAccessor<Feature> inverting_feature_target(FeatureInverting& inverting) noexcept;
ChainedReferenceAccessor<Feature> feature_inverted_target(FeatureInverting& inverting) noexcept;
ChainedReferenceAccessor<Feature> typed_feature_target(FeatureTyping& typing) noexcept;
ChainedReferenceAccessor<Type> type_target(FeatureTyping& typing) noexcept;

// Intersecting: the target end as stored (of any kind), and the owning type.
Element* intersecting_type(const Element& intersecting) noexcept;
Type* type_intersected(const Element& intersecting) noexcept;

}  // namespace norvex::sysml

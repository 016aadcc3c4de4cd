#pragma once
// Computed properties of feature chainings, invertings and typings, of feature memberships, feature
// values and framed concerns, of instantiation expressions and of included use cases. Each answers
// null when the end or member is missing or of another kind.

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

}  // namespace norvex::sysml

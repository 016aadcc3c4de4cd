#include "sysml.model/types/relationship_accessors.hpp"

#include <cstddef>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/flag_layout.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml {

namespace {

template <class T>
T* as(Element* element) noexcept {
  return element != nullptr ? element->try_cast<T>() : nullptr;
}

// The explicit source of a type relationship; the owner stands in when none is set.
Feature* source_or_owner(const detail::TypeRelationship& relationship) noexcept {
  if (Element* source = relationship.source_end().node) return as<Feature>(source);
  Element* owner = relationship.parent_element();
  return owner != nullptr && owner->is(Types::Type) ? as<Feature>(owner) : nullptr;
}

bool is_type_membership(Types t) noexcept {
  return t == Types::Membership || t == Types::OwningMembership || t == Types::ElementFilterMembership ||
         t == Types::FeatureValue || t == Types::VariantMembership;
}

Element* first_reference_subsetting(const Type& type) noexcept {
  const auto& heritage = type.heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i) {
    if (heritage.relationship_types()[i] == Types::ReferenceSubsetting) return heritage.related_elements()[i];
  }
  return nullptr;
}

}  // namespace

Feature* chaining_feature(const FeatureChaining& chaining) noexcept { return as<Feature>(chaining.target_element()); }
Feature* feature_chained(const FeatureChaining& chaining) noexcept { return as<Feature>(chaining.parent_element()); }
Feature* inverting_feature(const FeatureInverting& inverting) noexcept { return as<Feature>(inverting.target_element()); }
Feature* feature_inverted(const FeatureInverting& inverting) noexcept { return source_or_owner(inverting); }
Feature* typed_feature(const FeatureTyping& typing) noexcept { return source_or_owner(typing); }
Element* typing_type(const FeatureTyping& typing) noexcept { return typing.target_element(); }

Feature* owning_feature(const Relationship& relationship) noexcept {
  const auto* type_relationship = dynamic_cast<const detail::TypeRelationship*>(&relationship);
  if (type_relationship != nullptr && type_relationship->source_end().node != nullptr) return nullptr;
  Element* owner = relationship.parent_element();
  return owner != nullptr && owner->is(Types::Type) ? as<Feature>(owner) : nullptr;
}

Type* owning_type(const FeatureMembership& membership) noexcept { return as<Type>(membership.parent_element()); }
Feature* owned_member_feature(const FeatureMembership& membership) noexcept {
  return as<Feature>(membership.member_element());
}

bool is_initial(const FeatureValue& value) noexcept { return (value.flag_byte(3) & flags::feature_value_initial) != 0; }
void set_is_initial(FeatureValue& value, bool initial) noexcept {
  value.set_flag_bits(3, flags::feature_value_initial, initial ? flags::feature_value_initial : 0);
}
bool is_default(const FeatureValue& value) noexcept { return (value.flag_byte(3) & flags::feature_value_default) != 0; }
void set_is_default(FeatureValue& value, bool value_is_default) noexcept {
  value.set_flag_bits(3, flags::feature_value_default, value_is_default ? flags::feature_value_default : 0);
}
Feature* feature_with_value(const FeatureValue& value) noexcept { return as<Feature>(value.scoped_owner()); }
Expression* value_of(const FeatureValue& value) noexcept { return as<Expression>(value.member_element()); }

ConcernUsage* owned_concern(const FramedConcernMembership& membership) noexcept {
  Element* member = membership.member_element();
  return member != nullptr && member->type_id() == Types::ConcernUsage ? static_cast<ConcernUsage*>(member) : nullptr;
}

ConcernUsage* referenced_concern(const FramedConcernMembership& membership) noexcept {
  ConcernUsage* concern = owned_concern(membership);
  if (concern == nullptr) return nullptr;
  Element* referenced = first_reference_subsetting(*concern);
  return referenced != nullptr && referenced->type_id() == Types::ConcernUsage ? static_cast<ConcernUsage*>(referenced)
                                                                                : nullptr;
}

Type* instantiated_type(const InstantiationExpression& expression) noexcept {
  if (const auto* op = expression.try_cast<OperatorExpression>()) return op->stored_instantiated_type();
  if (const auto* trigger = expression.try_cast<TriggerInvocationExpression>())
    return trigger->stored_instantiated_type();
  const auto& body = expression.children();
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (is_type_membership(body.relationship_types()[i])) return as<Type>(body.related_elements()[i]);
  }
  return nullptr;
}

Membership* instantiated_type_membership(const InstantiationExpression& expression) noexcept {
  const auto& body = expression.children();
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (is_type_membership(body.relationship_types()[i])) return as<Membership>(body.relationships()[i]);
  }
  return nullptr;
}

Feature* crossed_feature(const CrossSubsetting& subsetting) noexcept { return as<Feature>(subsetting.target_element()); }
Feature* crossing_feature(const CrossSubsetting& subsetting) noexcept { return as<Feature>(subsetting.source_element()); }

UseCaseUsage* use_case_included(const IncludeUseCaseUsage& usage) noexcept {
  Element* referenced = first_reference_subsetting(usage);
  if (referenced == nullptr) return const_cast<IncludeUseCaseUsage*>(&usage);
  if (auto* feature = referenced->try_cast<Feature>()) {
    if (Feature* last = last_chaining_feature(*feature)) referenced = last;
  }
  return as<UseCaseUsage>(referenced);
}

}  // namespace norvex::sysml

#include "sysml.model/types/relationship_accessors.hpp"

#include <cstddef>
#include <stdexcept>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/member_accessor.hpp"
#include "sysml.model/types/flag_layout.hpp"
#include "sysml.model/types/range_accessors.hpp"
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

Feature* chaining_feature(const FeatureChaining& chaining) noexcept {
  return as<Feature>(chaining.target_element());
}
Feature* feature_chained(const FeatureChaining& chaining) noexcept {
  return as<Feature>(chaining.parent_element());
}
Feature* inverting_feature(const FeatureInverting& inverting) noexcept {
  return as<Feature>(inverting.target_element());
}
Feature* feature_inverted(const FeatureInverting& inverting) noexcept { return source_or_owner(inverting); }
Feature* typed_feature(const FeatureTyping& typing) noexcept { return source_or_owner(typing); }
Element* typing_type(const FeatureTyping& typing) noexcept { return typing.target_element(); }

Feature* owning_feature(const Relationship& relationship) noexcept {
  const auto* type_relationship = dynamic_cast<const detail::TypeRelationship*>(&relationship);
  if (type_relationship != nullptr && type_relationship->source_end().node != nullptr) return nullptr;
  Element* owner = relationship.parent_element();
  return owner != nullptr && owner->is(Types::Type) ? as<Feature>(owner) : nullptr;
}

Type* owning_type(const FeatureMembership& membership) noexcept {
  return as<Type>(membership.parent_element());
}
Feature* owned_member_feature(const FeatureMembership& membership) noexcept {
  return as<Feature>(membership.member_element());
}

bool is_initial(const FeatureValue& value) noexcept { return value.flag(flags::feature_value_initial); }
void set_is_initial(FeatureValue& value, bool initial) noexcept {
  value.set_flag(flags::feature_value_initial, initial);
}
bool is_default(const FeatureValue& value) noexcept { return value.flag(flags::feature_value_default); }
void set_is_default(FeatureValue& value, bool value_is_default) noexcept {
  value.set_flag(flags::feature_value_default, value_is_default);
}
Feature* feature_with_value(const FeatureValue& value) noexcept { return as<Feature>(value.scoped_owner()); }
Expression* value_of(const FeatureValue& value) noexcept { return as<Expression>(value.member_element()); }

ConcernUsage* owned_concern(const FramedConcernMembership& membership) noexcept {
  Element* member = membership.member_element();
  return member != nullptr && member->type_id() == Types::ConcernUsage ? static_cast<ConcernUsage*>(member)
                                                                       : nullptr;
}

ConcernUsage* referenced_concern(const FramedConcernMembership& membership) noexcept {
  ConcernUsage* concern = owned_concern(membership);
  if (concern == nullptr) return nullptr;
  Element* referenced = first_reference_subsetting(*concern);
  return referenced != nullptr && referenced->type_id() == Types::ConcernUsage
             ? static_cast<ConcernUsage*>(referenced)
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

Feature* crossed_feature(const CrossSubsetting& subsetting) noexcept {
  return as<Feature>(subsetting.target_element());
}
Feature* crossing_feature(const CrossSubsetting& subsetting) noexcept {
  return as<Feature>(subsetting.source_element());
}

UseCaseUsage* use_case_included(const IncludeUseCaseUsage& usage) noexcept {
  Element* referenced = first_reference_subsetting(usage);
  if (referenced == nullptr) return const_cast<IncludeUseCaseUsage*>(&usage);
  if (auto* feature = referenced->try_cast<Feature>()) {
    if (Feature* last = last_chaining_feature(*feature)) referenced = last;
  }
  return as<UseCaseUsage>(referenced);
}

namespace {

std::optional<detail::RelatedElementResult> chaining_row(const GenericRelatedElements& rows,
                                                         std::size_t i) noexcept {
  return detail::RelatedElementResult{rows.relationship_types()[i], rows.related_element_types()[i],
                                      static_cast<Relationship*>(rows.relationships()[i]),
                                      rows.related_elements()[i]};
}

// The element of a constructor expression's first return parameter membership, or null.
Element* constructor_result(const InstantiationExpression& expression) noexcept {
  const auto& body = expression.children();
  for (std::size_t i = 0; i < body.size(); ++i)
    if (body.relationship_types()[i] == Types::ReturnParameterMembership) return body.related_elements()[i];
  return nullptr;
}

MemberRangeRef arguments_of(const Element& owner) noexcept { return {&owner, children_selector, true}; }

}  // namespace

std::optional<detail::RelatedElementResult> first_feature_chaining(
    const GenericRelatedElements& rows) noexcept {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows.relationship_types()[i] == Types::FeatureChaining) return chaining_row(rows, i);
  return std::nullopt;
}

std::optional<detail::RelatedElementResult> last_feature_chaining(
    const GenericRelatedElements& rows) noexcept {
  for (std::size_t i = rows.size(); i-- > 0;)
    if (rows.relationship_types()[i] == Types::FeatureChaining) return chaining_row(rows, i);
  return std::nullopt;
}

MemberRangeRef instantiation_arguments(const InstantiationExpression& expression) noexcept {
  if (expression.type_id() != Types::ConstructorExpression) return arguments_of(expression);
  // The rows admit only features as the element of a return parameter membership.
  Element* result = constructor_result(expression);
  return arguments_of(result != nullptr ? *result : static_cast<const Element&>(expression));
}

MemberRangeRef instantiation_arguments(InstantiationExpression& expression) {
  if (expression.type_id() != Types::ConstructorExpression) return arguments_of(expression);
  if (Element* result = constructor_result(expression)) return arguments_of(*result);
  auto& feature = expression.document_ref().create<Feature>();
  RelatedElementsAdapter<Namespace::ChildrenContainer>{expression, expression.children()}.push_back(
      feature, Types::ReturnParameterMembership);
  return arguments_of(feature);
}

namespace {

Type& argument_owner(const MemberRangeRef& arguments) {
  // The range may come from anywhere through the Python API: an owner that is not a type is refused.
  if (arguments.element == nullptr || !arguments.element->is(Types::Type))
    throw std::invalid_argument("Arguments can only be added to a type");
  return const_cast<Type&>(static_cast<const Type&>(*arguments.element));
}

detail::RelatedElementResult append_to(Type& owner, Expression& expression) {
  auto& parameter = owner.document_ref().create<Feature>();
  RelatedElementsAdapter<Namespace::ChildrenContainer>{owner, owner.children()}.push_back(
      parameter, Types::ParameterMembership);
  auto value = MemberAccessor<FeatureValue, Expression, true>{&parameter, parameter.feature_value_slot()}
                   .set_member_element(expression);
  return {value.relationship_type, value.element_type, &*value.relationship, &*value.element};
}

}  // namespace

detail::RelatedElementResult append_argument(const MemberRangeRef& arguments, Expression& expression) {
  return append_to(argument_owner(arguments), expression);
}

detail::RelatedElementResult append_argument(const MemberRangeRef& arguments, Types kind) {
  Type& owner = argument_owner(arguments);
  if (!is_subtype_of(kind, Types::Expression))
    throw std::invalid_argument("An argument must be an expression");
  return append_to(owner, owner.document_ref().construct(kind).cast<Expression>());
}

ChainedReferenceAccessor<Feature> inverting_feature_target(FeatureInverting& inverting) noexcept {
  return {inverting, inverting.target_end()};
}
ChainedReferenceAccessor<Feature> feature_inverted_target(FeatureInverting& inverting) noexcept {
  return {inverting, inverting.source_end()};
}
ChainedReferenceAccessor<Feature> typed_feature_target(FeatureTyping& typing) noexcept {
  return {typing, typing.source_end()};
}
ChainedReferenceAccessor<Type> type_target(FeatureTyping& typing) noexcept {
  return {typing, typing.target_end()};
}

Element* intersecting_type(const Element& intersecting) noexcept {
  return static_cast<const Relationship&>(intersecting).target_element();
}

Type* type_intersected(const Element& intersecting) noexcept {
  Element* parent = intersecting.parent_element();
  return parent != nullptr ? parent->try_cast<Type>() : nullptr;
}

}  // namespace norvex::sysml

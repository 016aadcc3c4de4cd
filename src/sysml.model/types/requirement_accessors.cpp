#include "sysml.model/types/requirement_accessors.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/searches.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"
#include "sysml.model/types/flag_layout.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml {

namespace {

template <class T>
T* member_as(const Membership& membership) noexcept {
  Element* member = membership.member_element();
  return member != nullptr ? member->try_cast<T>() : nullptr;
}

bool is_requirement_definition_kind(Types t) noexcept {
  return t == Types::RequirementDefinition || t == Types::ConcernDefinition ||
         t == Types::ViewpointDefinition;
}

// The referenced feature of the feature's first reference subsetting, optionally through its chain.
Feature* reference_subsetting_target(const Feature& feature, bool follow_chains) noexcept {
  const auto& heritage = feature.heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i) {
    if (heritage.relationship_types()[i] != Types::ReferenceSubsetting) continue;
    Element* target = heritage.related_elements()[i];
    auto* referenced = target != nullptr ? target->try_cast<Feature>() : nullptr;
    if (referenced != nullptr && follow_chains) {
      if (Feature* last = last_chaining_feature(*referenced)) return last;
    }
    return referenced;
  }
  return nullptr;
}

}  // namespace

RequirementUsage* owned_objective_requirement(const ObjectiveMembership& membership) noexcept {
  return member_as<RequirementUsage>(membership);
}

Feature* owned_member_parameter(const ParameterMembership& membership) noexcept {
  Element* member = membership.owned_member_element();
  return member != nullptr ? member->try_cast<Feature>() : nullptr;
}

FeatureDirectionKind parameter_direction(const ParameterMembership& membership) noexcept {
  if (membership.type_id() == Types::ReturnParameterMembership) return FeatureDirectionKind::out;
  Element* owner = membership.parent_element();
  const auto* accept = owner != nullptr ? owner->try_cast<AcceptActionUsage>() : nullptr;
  if (accept != nullptr && accept->payload_member() == &membership) return FeatureDirectionKind::inout;
  return FeatureDirectionKind::in;
}

Expression* owned_result_expression(const ResultExpressionMembership& membership) noexcept {
  return member_as<Expression>(membership);
}

RequirementConstraintKind requirement_constraint_kind(
    const RequirementConstraintMembership& membership) noexcept {
  return static_cast<RequirementConstraintKind>(membership.field(flags::membership_kind) & 1);
}

bool set_requirement_constraint_kind(RequirementConstraintMembership& membership,
                                     RequirementConstraintKind kind) noexcept {
  if (membership.type_id() != Types::RequirementConstraintMembership) return false;
  membership.set_field(flags::membership_kind, static_cast<std::uint8_t>(kind));
  return true;
}

ConstraintUsage* owned_constraint(const RequirementConstraintMembership& membership) noexcept {
  return member_as<ConstraintUsage>(membership);
}

ConstraintUsage* referenced_constraint(const RequirementConstraintMembership& membership) noexcept {
  ConstraintUsage* owned = owned_constraint(membership);
  if (owned == nullptr) return nullptr;
  Feature* referenced = reference_subsetting_target(*owned, true);
  if (referenced == nullptr) return owned;
  return referenced->try_cast<ConstraintUsage>();
}

RequirementUsage* owned_requirement(const RequirementVerificationMembership& membership) noexcept {
  return member_as<RequirementUsage>(membership);
}

RequirementUsage* verified_requirement(const RequirementVerificationMembership& membership) noexcept {
  ConstraintUsage* constraint = referenced_constraint(membership);
  return constraint != nullptr ? constraint->try_cast<RequirementUsage>() : nullptr;
}

bool is_individual(const Element& definition) noexcept { return definition.flag(flags::individual); }

void set_is_individual(Element& definition, bool value) noexcept {
  definition.set_flag(flags::individual, value);
}

Type* requirement_definition(const RequirementUsage& usage) {
  return first_supertype_where(usage,
                               [](const Type& t) { return is_requirement_definition_kind(t.type_id()); });
}

Type* rendering_definition(const RenderingUsage& usage) {
  return first_supertype_where(usage,
                               [](const Type& t) { return t.type_id() == Types::RenderingDefinition; });
}

RequirementUsage* satisfied_requirement(const SatisfyRequirementUsage& usage) noexcept {
  Feature* referenced = reference_subsetting_target(usage, false);
  return referenced != nullptr ? referenced->try_cast<RequirementUsage>() : nullptr;
}

Feature* expression_referent(const Expression& expression) noexcept {
  const auto& body = expression.children();
  for (std::size_t i = 0; i < body.size(); ++i) {
    const Types kind = body.relationship_types()[i];
    if (!is_subtype_of(kind, Types::Membership) || is_subtype_of(kind, Types::ParameterMembership)) continue;
    if (!is_subtype_of(body.related_element_types()[i], Types::Feature)) continue;
    return static_cast<Feature*>(body.related_elements()[i]);
  }
  return nullptr;
}

Feature* satisfaction_subject_target(const SatisfyRequirementUsage& usage) noexcept {
  // A subject slot holding anything but a reference usage comes from a broken model: no target.
  ReferenceUsage* subject = satisfaction_subject(usage);
  if (subject == nullptr) return nullptr;
  const Relationship* value = subject->feature_value_member();
  Element* expression = value != nullptr ? value->target_element() : nullptr;
  if (expression == nullptr || expression->type_id() != Types::FeatureReferenceExpression) return nullptr;
  return expression_referent(static_cast<const Expression&>(*expression));
}

namespace {

// The subject's value as an emptied feature reference expression, created in the value slot when the
// value is missing or of another kind.
FeatureReferenceExpression& subject_reference(SatisfyRequirementUsage& usage) {
  ReferenceUsage* subject = satisfaction_subject(usage);
  // Python reaches this with any satisfy-requirement usage: a missing subject is an error, not fatal.
  if (subject == nullptr)
    throw std::invalid_argument("The satisfy requirement usage has no subject parameter");
  Relationship* value = subject->feature_value_member();
  Element* current = value != nullptr ? value->target_element() : nullptr;
  if (current != nullptr && current->type_id() == Types::FeatureReferenceExpression) {
    auto& expression = static_cast<FeatureReferenceExpression&>(*current);
    RelatedElementsAdapter<Namespace::ChildrenContainer>{expression, expression.children()}.clear();
    return expression;
  }
  auto& expression = usage.document_ref().create<FeatureReferenceExpression>();
  if (value == nullptr) {
    value = &usage.document_ref().create<FeatureValue>();
    Element::take_ownership(*subject, *value);
    subject->set_feature_value_member(value);
  } else {
    value->remove_target(false);
  }
  value->set_related_element(expression, RelatedElementOptions::owning());
  return expression;
}

}  // namespace

FeatureReferenceExpression& set_satisfaction_subject_target(SatisfyRequirementUsage& usage, Element& target,
                                                            NameID name) {
  FeatureReferenceExpression& expression = subject_reference(usage);
  detail::RelatedElements::push_back(
      {expression, expression.children(), Namespace::ChildrenContainer::config()},
      {target, Types::Membership, detail::Ownership::automatic, name});
  return expression;
}

Feature& set_satisfaction_subject_chain(SatisfyRequirementUsage& usage, std::span<Feature* const> chain) {
  FeatureReferenceExpression& expression = subject_reference(usage);
  auto& feature = usage.document_ref().create<Feature>();
  RelatedElementsAdapter<Namespace::ChildrenContainer>{expression, expression.children()}.push_back(
      feature, Types::OwningMembership);
  RelatedElementsAdapter<Type::TypeRelationshipsContainer> chainings{feature,
                                                                     feature.type_relationships_container()};
  for (Feature* link : chain) {
    if (link != nullptr) chainings.push_back(*link, Types::FeatureChaining);
  }
  return feature;
}

UUID owned_member_element_id(const OwningMembership& membership) { return membership.member_element_id(); }

std::optional<StringID> owned_member_name(const OwningMembership& membership) {
  if (membership.member_element() == nullptr) return std::nullopt;
  return membership.member_name();
}

std::optional<StringID> owned_member_short_name(const OwningMembership& membership) {
  if (membership.member_element() == nullptr) return std::nullopt;
  return membership.member_short_name();
}

namespace {

// The feature bound to `subject` by the first binding connector among the usage's owned members that
// binds the subject at one of its ends: the last other referenced end before the walk stops.
Feature* bound_to_subject(const Type& usage, const Element& subject) {
  const auto& body = usage.children();
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (!is_subtype_of(body.relationship_types()[i], Types::OwningMembership)) continue;
    const Types kind = body.related_element_types()[i];
    if (kind != Types::BindingConnector && kind != Types::BindingConnectorAsUsage) continue;
    Feature* candidate = nullptr;
    bool subject_seen = false;
    for (Feature* end : end_features(*body.related_elements()[i])) {
      Feature* referenced = end->referenced_feature();
      if (referenced == nullptr) continue;
      if (referenced != &subject) {
        candidate = referenced;
        if (subject_seen) break;
      } else {
        subject_seen = true;
        if (candidate != nullptr) break;
      }
    }
    if (subject_seen) return candidate;
  }
  return nullptr;
}

}  // namespace

Feature* satisfying_feature(const SatisfyRequirementUsage& usage) {
  // A slot member of another kind comes only from a broken model read from outside: it counts as no
  // subject, so the binding connectors decide.
  if (ReferenceUsage* subject = satisfaction_subject(usage)) {
    const Relationship* value = subject->feature_value_member();
    Element* expression = value != nullptr ? value->target_element() : nullptr;
    if (expression != nullptr && expression->type_id() == Types::FeatureReferenceExpression)
      return expression_referent(static_cast<const Expression&>(*expression));
  }
  // The subject parameter here is the member of the first subject membership among the children,
  // whatever the subject slot holds.
  auto subject = first_subject_membership(usage);
  return subject && subject->element != nullptr ? bound_to_subject(usage, *subject->element) : nullptr;
}

void clear_satisfaction_subject(SatisfyRequirementUsage& usage) {
  Relationship* slot = usage.satisfaction_subject_member();
  if (slot == nullptr) return;
  if (Element* member = slot->target_element()) usage.on_member_removed(*slot, *member);
  slot->remove_target(false);
  usage.set_satisfaction_subject_member(nullptr);
  usage.document_ref().release_element(*slot);
}

std::optional<StringID> req_id(const Element& requirement) noexcept {
  return requirement.declared_short_name();
}
void set_req_id(Element& requirement, std::optional<StringID> value) noexcept {
  requirement.set_declared_short_name(std::move(value));
}

}  // namespace norvex::sysml

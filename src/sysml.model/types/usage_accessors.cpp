#include "sysml.model/types/usage_accessors.hpp"

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/flag_layout.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml {

Type* first_type_where(const Feature& feature, const std::function<bool(Types)>& admits) {
  HeritageStream walk = heritage_stream_with(feature, HeritageOptions{1, 1, 1});
  while (auto entry = walk.pop()) {
    Type* general = entry->general;
    switch (entry->relationship_type) {
      case Types::FeatureTyping:
      case Types::ConjugatedPortTyping:
        walk.drop_last();
        if (general != nullptr && admits(entry->general_type)) return general;
        continue;
      case Types::Subsetting:
      case Types::Redefinition:
      case Types::FeatureChaining:
      case Types::ReferenceSubsetting:
      case Types::Conjugation:
      case Types::PortConjugation:
      case Types::CrossSubsetting:
        break;
      case Types::Specialization:
        if (entry->relationship != nullptr && entry->relationship->is_implied()) break;
        walk.drop_last();
        continue;
      default:
        walk.drop_last();
        continue;
    }
    if (general == nullptr || !general->is(Types::Feature)) walk.drop_last();
  }
  return nullptr;
}

Type* view_definition(const ViewUsage& usage) {
  return first_type_where(usage, [](Types t) { return t == Types::ViewDefinition; });
}

Type* viewpoint_definition(const ViewpointUsage& usage) {
  return first_type_where(usage, [](Types t) { return t == Types::ViewpointDefinition; });
}

Type* case_definition(const CaseUsage& usage) {
  return first_type_where(usage, [](Types t) { return is_subtype_of(t, Types::CaseDefinition); });
}

Type* analysis_case_definition(const AnalysisCaseUsage& usage) {
  return first_type_where(usage, [](Types t) { return t == Types::AnalysisCaseDefinition; });
}

Type* concern_definition(const ConcernUsage& usage) {
  return first_type_where(usage, [](Types t) { return t == Types::ConcernDefinition; });
}

Type* constraint_definition(const ConstraintUsage& usage) {
  return first_type_where(
      usage, [](Types t) { return t == Types::Predicate || is_subtype_of(t, Types::ConstraintDefinition); });
}

EnumerationDefinition* enumeration_definition(const EnumerationUsage& usage) {
  return static_cast<EnumerationDefinition*>(
      first_type_where(usage, [](Types t) { return t == Types::EnumerationDefinition; }));
}

StateUsage* exhibited_state(const ExhibitStateUsage& usage) noexcept {
  const auto& heritage = usage.heritage_container();
  auto kinds = heritage.relationship_types();
  for (std::size_t i = 0; i < heritage.size(); ++i) {
    if (kinds[i] != Types::ReferenceSubsetting) continue;
    Element* referenced = heritage.related_elements()[i];
    auto* feature = referenced != nullptr ? referenced->try_cast<Feature>() : nullptr;
    if (feature == nullptr) return nullptr;
    Element* candidate = feature;
    if (Feature* last = last_chaining_feature(*feature)) candidate = last;
    const Types t = candidate->type_id();
    return t == Types::StateUsage || t == Types::ExhibitStateUsage ? static_cast<StateUsage*>(candidate)
                                                                   : nullptr;
  }
  return const_cast<ExhibitStateUsage*>(&usage);
}

bool may_time_vary(const Usage& usage) noexcept { return usage.is_variable_explicitly(); }
void set_may_time_vary(Usage& usage, bool value) noexcept { usage.set_flag(flags::variable, value); }
bool is_reference(const Usage& usage) noexcept { return !usage.is_composite(); }
void set_is_reference(Usage& usage, bool value) noexcept { usage.set_is_composite(!value); }
bool is_reference_explicitly(const Usage& usage) noexcept { return !usage.is_composite_explicitly(); }
bool is_variant(const Usage& usage) noexcept { return usage.flag(flags::variant); }

Definition* owning_definition(const Usage& usage) noexcept {
  Type* owner = usage.owning_type();
  return owner != nullptr ? owner->try_cast<Definition>() : nullptr;
}

Usage* owning_usage(const Usage& usage) noexcept {
  Type* owner = usage.owning_type();
  return owner != nullptr ? owner->try_cast<Usage>() : nullptr;
}

bool is_variation(const Element& element) noexcept { return element.flag(flags::variation); }

bool try_set_is_variation(Element& element, bool value) noexcept {
  if (element.type_id() == Types::EnumerationDefinition) return false;
  element.set_flag(flags::variation, value);
  return true;
}

PortConjugation* owned_port_conjugator(const ConjugatedPortDefinition& definition) noexcept {
  Relationship* conjugator = definition.owned_conjugator();
  return conjugator != nullptr && conjugator->type_id() == Types::PortConjugation
             ? static_cast<PortConjugation*>(conjugator)
             : nullptr;
}

PortDefinition* original_port_definition(const ConjugatedPortDefinition& definition) noexcept {
  Namespace* owner = owning_namespace(definition);
  return owner != nullptr ? owner->try_cast<PortDefinition>() : nullptr;
}

ConjugatedPortDefinition* conjugated_port_definition(const ConjugatedPortTyping& typing) noexcept {
  Element* general = typing.target_element();
  return general != nullptr ? general->try_cast<ConjugatedPortDefinition>() : nullptr;
}

PortDefinition* port_definition(const ConjugatedPortTyping& typing) noexcept {
  ConjugatedPortDefinition* conjugated = conjugated_port_definition(typing);
  return conjugated != nullptr ? original_port_definition(*conjugated) : nullptr;
}

PartUsage* owned_actor_parameter(const ActorMembership& membership) noexcept {
  Element* member = membership.owned_member_element();
  return member != nullptr ? member->try_cast<PartUsage>() : nullptr;
}

Namespace* owning_namespace(const Element& element) noexcept {
  Element* owner = element.scoped_owner();
  return owner != nullptr ? owner->try_cast<Namespace>() : nullptr;
}

namespace {

Expression* expression_member(const Relationship* slot) noexcept {
  if (slot == nullptr) return nullptr;
  const auto* membership = slot->try_cast<Membership>();
  Element* member = membership != nullptr ? membership->member_element() : nullptr;
  return member != nullptr ? member->try_cast<Expression>() : nullptr;
}

}  // namespace

Element* parameter_member_value(Types relationship_type, const Element* element) noexcept {
  if (element == nullptr || !is_subtype_of(relationship_type, Types::ParameterMembership)) return nullptr;
  const auto* feature = element->try_cast<Feature>();
  return feature != nullptr ? feature->feature_value_expression() : nullptr;
}

}  // namespace norvex::sysml

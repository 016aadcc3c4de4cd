#include "sysml.model/types/transition_accessors.hpp"

#include <cstddef>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/flag_layout.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml {

namespace {

Element* slot_member(const Relationship* slot) noexcept {
  if (slot == nullptr) return nullptr;
  const auto* membership = slot->try_cast<Membership>();
  return membership != nullptr ? membership->member_element() : nullptr;
}

template <class T>
T* slot_member_as(const Relationship* slot) noexcept {
  Element* member = slot_member(slot);
  return member != nullptr ? member->try_cast<T>() : nullptr;
}

// The referenced feature of the first reference subsetting of a feature.
Feature* referenced_feature(const Feature& feature) noexcept {
  const auto& heritage = feature.heritage_container();
  auto kinds = heritage.relationship_types();
  for (std::size_t i = 0; i < heritage.size(); ++i) {
    if (kinds[i] != Types::ReferenceSubsetting) continue;
    Element* target = heritage.related_elements()[i];
    return target != nullptr ? target->try_cast<Feature>() : nullptr;
  }
  return nullptr;
}

}  // namespace

ActionUsage* transition_source(const TransitionUsage& transition) noexcept {
  auto* feature = slot_member_as<Feature>(transition.source_member());
  if (feature == nullptr) return nullptr;
  Element* resolved = feature;
  if (Feature* last = last_chaining_feature(*feature)) resolved = last;
  return resolved->try_cast<ActionUsage>();
}

ActionUsage* transition_target(const TransitionUsage& transition) noexcept {
  SuccessionAsUsage* succession = transition_succession(transition);
  if (succession == nullptr) return nullptr;
  // The end features in member order: the declared ends, then the end features of the body.
  std::size_t seen = 0;
  const Feature* second = nullptr;
  for (Element* end : connector_ends(*succession).end_features()) {
    if (end != nullptr && is_end_feature(*end) && ++seen == 2) {
      second = static_cast<const Feature*>(end);
      break;
    }
  }
  if (second == nullptr) {
    const auto& body = succession->children();
    for (std::size_t i = 0; i < body.size() && second == nullptr; ++i) {
      Element* element = body.related_elements()[i];
      if (!is_subtype_of(body.relationship_types()[i], Types::FeatureMembership) || element == nullptr)
        continue;
      const bool end =
          body.relationship_types()[i] == Types::EndFeatureMembership || is_end_feature(*element);
      if (end && ++seen == 2) second = static_cast<const Feature*>(element);
    }
  }
  if (second == nullptr) return nullptr;
  Feature* target = referenced_feature(*second);
  return target != nullptr ? target->try_cast<ActionUsage>() : nullptr;
}

bool has_no_source_or_guard(const TransitionUsage& transition) noexcept {
  return transition.source_member() == nullptr && transition.guard_expression_member() == nullptr;
}

TransitionFeatureKind transition_feature_kind(const TransitionFeatureMembership& membership) noexcept {
  return static_cast<TransitionFeatureKind>(membership.field(flags::membership_kind));
}

void set_transition_feature_kind(TransitionFeatureMembership& membership,
                                 TransitionFeatureKind kind) noexcept {
  membership.set_field(flags::membership_kind, static_cast<std::uint8_t>(kind));
}

Feature* transition_feature(const TransitionFeatureMembership& membership) noexcept {
  Element* member = membership.owned_member_element();
  if (member == nullptr) return nullptr;
  if (member->is(Types::Expression) || member->is(Types::ActionUsage)) return static_cast<Feature*>(member);
  return nullptr;
}

TriggerKind trigger_kind(const TriggerInvocationExpression& expression) noexcept {
  return static_cast<TriggerKind>(expression.field(flags::trigger_kind));
}

void set_trigger_kind(TriggerInvocationExpression& expression, TriggerKind kind) noexcept {
  expression.set_field(flags::trigger_kind, static_cast<std::uint8_t>(kind));
}

}  // namespace norvex::sysml

#include "sysml.sema/redefinition_targets.hpp"

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.sema/implied.hpp"

namespace norvex::sysml::sema {

namespace {

// The target of the first heritage entry of exactly `relationship` (or a subtype when `subtypes`) whose
// target is a feature; empty when that target is a placeholder.
OptionalNodeRef<Feature> first_target(const Feature& feature, Types relationship, bool subtypes) {
  const auto& heritage = feature.heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i) {
    const Types kind = heritage.relationship_types()[i];
    if (subtypes ? !is_subtype_of(kind, relationship) : kind != relationship) continue;
    Element* target = heritage.related_elements()[i];
    if (target == nullptr || !target->is(Types::Feature)) continue;
    if (is_placeholder(*target)) return {};
    return target->cast<Feature>();
  }
  return {};
}

bool performs_expected(const Usage& usage, const Feature& performed) {
  switch (usage.type_id()) {
    case Types::PerformActionUsage:
      return performed.is(Types::ActionUsage);
    case Types::ExhibitStateUsage:
      return performed.is(Types::StateUsage);
    case Types::IncludeUseCaseUsage:
      return performed.is(Types::UseCaseUsage);
    default:
      return false;
  }
}

}  // namespace

OptionalNodeRef<Feature> first_redefined_feature(const Feature& feature) {
  return first_target(feature, Types::Redefinition, true);
}

OptionalNodeRef<Feature> redefined_feature_fallback(const Usage& usage) {
  if (is_variant(usage))
    if (auto referenced = first_target(usage, Types::ReferenceSubsetting, false)) return referenced;
  return first_redefined_feature(usage);
}

OptionalNodeRef<Feature> performed_behavior(const Usage& usage) {
  // The performed element is the feature the usage references (the usage itself when it references none).
  Feature* performed = usage.referenced_feature_target();
  if (performed != nullptr && performed != &usage && performs_expected(usage, *performed)) return *performed;
  return redefined_feature_fallback(usage);
}

OptionalNodeRef<Feature> redefined_feature_of(const Feature& feature) {
  switch (feature.type_id()) {
    case Types::PerformActionUsage:
    case Types::ExhibitStateUsage:
    case Types::IncludeUseCaseUsage:
      return performed_behavior(feature.cast<Usage>());
    default:
      break;
  }
  if (!feature.is(Types::Usage)) return first_redefined_feature(feature);
  auto found = naming_feature(feature);
  if (!found) return {};
  return **found;
}

}  // namespace norvex::sysml::sema

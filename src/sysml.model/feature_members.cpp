#include "sysml.model/feature_members.hpp"

#include "sysml.model/generated/all_elements.hpp"

namespace norvex::sysml {

namespace {
MemberRangeRef heritage_of(const Feature& feature) noexcept {
  return {&feature, member_selector(MemberGroup::heritage)};
}
MemberRangeRef type_relationships_of(const Feature& feature) noexcept {
  return {&feature, member_selector(MemberGroup::type_relationships)};
}
}  // namespace

Visitable<Redefinition, Feature> owned_redefinitions(const Feature& f) noexcept { return {heritage_of(f)}; }
Visitable<Subsetting, Feature> owned_subsettings(const Feature& f) noexcept { return {heritage_of(f)}; }
Visitable<FeatureTyping, Type> owned_typings(const Feature& f) noexcept { return {heritage_of(f)}; }
Visitable<TypeFeaturing, Type> owned_type_featurings(const Feature& f) noexcept {
  return {type_relationships_of(f)};
}
Visitable<FeatureInverting, Feature> owned_feature_invertings(const Feature& f) noexcept {
  return {type_relationships_of(f)};
}
Visitable<FeatureChaining, Feature> owned_feature_chainings(const Feature& f) noexcept {
  return {type_relationships_of(f)};
}
Visitable<FeatureChaining, Feature> chaining_features(const Feature& f) noexcept {
  return owned_feature_chainings(f);
}

OwnedFeatureAccessor<true> owned_cross_feature_member(Feature& feature) noexcept {
  return {&feature, feature.cross_feature_slot()};
}

OwnedFeatureAccessor<false> owned_cross_feature_member(const Feature& feature) noexcept {
  return {&feature, feature.cross_feature_slot()};
}

Feature* owned_cross_feature(const Feature& feature) noexcept {
  return owned_cross_feature_member(feature).member_element().get();
}

Feature* find_owned_cross_feature(const Feature& feature) noexcept {
  if (Feature* owned = owned_cross_feature(feature)) return owned;
  const auto& rows = feature.children();
  auto kinds = rows.relationship_types();
  auto element_kinds = rows.related_element_types();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != Types::OwningMembership) continue;
    const Types kind = element_kinds[i];
    if (!is_subtype_of(kind, Types::Feature) || is_subtype_of(kind, Types::Multiplicity) ||
        is_subtype_of(kind, Types::MetadataFeature) || is_subtype_of(kind, Types::MetadataUsage))
      continue;
    return static_cast<Feature*>(rows.related_elements()[i]);
  }
  return nullptr;
}

}  // namespace norvex::sysml

#include "sysml.model/feature_members.hpp"

#include "sysml.model/generated/all_elements.hpp"

namespace norvex::sysml {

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

#include "sysml.model/feature_direction.hpp"

#include "sysml.model/types/feature.hpp"

namespace norvex::sysml {

bool is_direction(const Feature& feature, FeatureDirectionKind kind) noexcept {
  auto direction = feature.direction();
  return direction && (*direction == FeatureDirectionKind::inout || *direction == kind);
}

bool is_directed(const Feature& feature) noexcept { return feature.direction().has_value(); }

}  // namespace norvex::sysml

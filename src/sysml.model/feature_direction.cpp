#include "sysml.model/feature_direction.hpp"

#include "sysml.model/types/feature.hpp"

namespace norvex::sysml {

bool is_direction(const Feature& feature, FeatureDirectionKind kind) noexcept {
  auto direction = feature.direction();
  return direction && (*direction == FeatureDirectionKind::inout || *direction == kind);
}

bool is_directed(const Feature& feature) noexcept { return feature.direction().has_value(); }

std::string_view direction_keyword(FeatureDirectionKind kind) noexcept {
  switch (kind) {
    case FeatureDirectionKind::in:
      return "in";
    case FeatureDirectionKind::inout:
      return "inout";
    case FeatureDirectionKind::out:
      return "out";
  }
  return "unknown";
}

}  // namespace norvex::sysml

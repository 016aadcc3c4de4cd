#pragma once
// TypeFeaturing: a feature (its source end, else the feature that owns the relationship) featured by
// a type (its target end).

#include "sysml.model/types/detail/type_relationship.hpp"
#include "sysml.model/types/reference_accessor.hpp"

namespace norvex::sysml {

class TypeFeaturing final : public detail::TypeRelationship {
 public:
  using TypeRelationship::TypeRelationship;

  Type* featuring_type() const noexcept { return target_end().node; }
  // The source end when it is a Feature; when it is empty, the owner when that is a Feature.
  Feature* feature_of_type() const noexcept;
  // The owner when the source end is empty and the owner is a Feature.
  Feature* owning_feature_of_type() const noexcept;

  // The views of the two ends, through which an end is read and replaced.
  ReferenceAccessor<Feature> feature_of_type_target() noexcept { return {*this, source_end()}; }
  ReferenceAccessor<Type> featuring_type_target() noexcept { return {*this, target_end()}; }
};

}  // namespace norvex::sysml

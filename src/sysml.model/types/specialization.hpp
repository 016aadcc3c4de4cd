#pragma once
// The specialization-like type relationships and the readers of their ends. A specialization written
// in the body of its specific type leaves its source end empty and is owned by that type, so the
// readers of the specific side fall back to the owner; the general side never does. A reader answers
// null when the element it would give is not of the kind its property admits.

#include "sysml.model/types/detail/type_relationship.hpp"
#include "sysml.model/types/reference_accessor.hpp"

namespace norvex::sysml {

class Specialization : public detail::TypeRelationship {
 public:
  using TypeRelationship::TypeRelationship;

  Type* general() const noexcept { return target_end().node; }
  // The source end, else the owner when it is a Type.
  Type* specific() const noexcept { return source_or_owner(Types::Type); }
  // The owner when the source end is empty and the owner is a Type.
  Type* owning_type() const noexcept { return owner_if(Types::Type); }

  // An implied specialization that validation of featuring types skips.
  bool is_ignored() const noexcept;
  void set_is_ignored(bool value) noexcept;

  // The views of the two ends, through which an end is read and replaced.
  ChainedReferenceAccessor<Type> specific_target() noexcept { return {*this, source_end()}; }
  ChainedReferenceAccessor<Type> general_target() noexcept { return {*this, target_end()}; }

 protected:
  // The source end when it holds an element of `kind`; when it is empty, the owner when that is a Type
  // of `kind`; else null.
  Type* source_or_owner(Types kind) const noexcept;
  // The owner when the source end is empty and the owner is a Type of `kind`.
  Type* owner_if(Types kind) const noexcept;
  // The target end when it holds an element of `kind`.
  Type* target_if(Types kind) const noexcept;
};

class Subclassification : public Specialization {
 public:
  using Specialization::Specialization;

  Classifier* superclassifier() const noexcept;
  Classifier* subclassifier() const noexcept;
  Classifier* owning_classifier() const noexcept;

  ReferenceAccessor<Classifier> subclassifier_target() noexcept { return {*this, source_end()}; }
  ReferenceAccessor<Classifier> superclassifier_target() noexcept { return {*this, target_end()}; }
};

class Subsetting : public Specialization {
 public:
  using Specialization::Specialization;

  Feature* subsetted_feature() const noexcept;
  Feature* subsetting_feature() const noexcept;
  Feature* owning_feature() const noexcept;

  ChainedReferenceAccessor<Feature> subsetting_feature_target() noexcept { return {*this, source_end()}; }
  ChainedReferenceAccessor<Feature> subsetted_feature_target() noexcept { return {*this, target_end()}; }
};

class Redefinition : public Subsetting {
 public:
  using Subsetting::Subsetting;

  Feature* redefined_feature() const noexcept { return subsetted_feature(); }
  Feature* redefining_feature() const noexcept { return subsetting_feature(); }

  ChainedReferenceAccessor<Feature> redefining_feature_target() noexcept { return {*this, source_end()}; }
  ChainedReferenceAccessor<Feature> redefined_feature_target() noexcept { return {*this, target_end()}; }
};

class ReferenceSubsetting final : public Subsetting {
 public:
  using Subsetting::Subsetting;

  Feature* referenced_feature() const noexcept { return subsetted_feature(); }
  Feature* referencing_feature() const noexcept { return subsetting_feature(); }

  ChainedReferenceAccessor<Feature> referencing_feature_target() noexcept { return {*this, source_end()}; }
  ChainedReferenceAccessor<Feature> referenced_feature_target() noexcept { return {*this, target_end()}; }
};

class CrossSubsetting final : public Subsetting {
 public:
  using Subsetting::Subsetting;

  // The views of the crossing (source) and crossed (target) feature; crossed_feature and
  // crossing_feature read them (relationship_accessors.hpp).
  ChainedReferenceAccessor<Feature> crossing_feature_target() noexcept { return {*this, source_end()}; }
  ChainedReferenceAccessor<Feature> crossed_feature_target() noexcept { return {*this, target_end()}; }
};

}  // namespace norvex::sysml

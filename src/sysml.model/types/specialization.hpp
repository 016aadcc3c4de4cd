#pragma once
// The specialization-like type relationships and the readers of their ends. A specialization written
// in the body of its specific type leaves its source end empty and is owned by that type, so the
// readers of the specific side fall back to the owner; the general side never does. A reader answers
// null when the element it would give is not of the kind its property admits.

#include "sysml.model/types/detail/type_relationship.hpp"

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

  // The two end slots, for setting and clearing an end.
  OwnedNodeReference<Type>& specific_target() noexcept { return source_end(); }
  OwnedNodeReference<Type>& general_target() noexcept { return target_end(); }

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

  OwnedNodeReference<Type>& subclassifier_target() noexcept { return source_end(); }
  OwnedNodeReference<Type>& superclassifier_target() noexcept { return target_end(); }
};

class Subsetting : public Specialization {
 public:
  using Specialization::Specialization;

  Feature* subsetted_feature() const noexcept;
  Feature* subsetting_feature() const noexcept;
  Feature* owning_feature() const noexcept;

  OwnedNodeReference<Type>& subsetting_feature_target() noexcept { return source_end(); }
  OwnedNodeReference<Type>& subsetted_feature_target() noexcept { return target_end(); }
};

class Redefinition : public Subsetting {
 public:
  using Subsetting::Subsetting;

  Feature* redefined_feature() const noexcept { return subsetted_feature(); }
  Feature* redefining_feature() const noexcept { return subsetting_feature(); }

  OwnedNodeReference<Type>& redefining_feature_target() noexcept { return source_end(); }
  OwnedNodeReference<Type>& redefined_feature_target() noexcept { return target_end(); }
};

class ReferenceSubsetting final : public Subsetting {
 public:
  using Subsetting::Subsetting;

  Feature* referenced_feature() const noexcept { return subsetted_feature(); }
  Feature* referencing_feature() const noexcept { return subsetting_feature(); }

  OwnedNodeReference<Type>& referencing_feature_target() noexcept { return source_end(); }
  OwnedNodeReference<Type>& referenced_feature_target() noexcept { return target_end(); }
};

}  // namespace norvex::sysml

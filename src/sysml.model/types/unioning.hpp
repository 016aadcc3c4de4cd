#pragma once
// Unioning: the type whose union the owning type is (its target), declared by the owning type.

#include "sysml.model/types/detail/declaration_relationship.hpp"

namespace norvex::sysml {

class Unioning final : public detail::DeclarationRelationship {
 public:
  using DeclarationRelationship::DeclarationRelationship;

  Type* unioning_type() const noexcept { return target(); }
  // The owner when it is a Type.
  Type* type_unioned() const noexcept { return owning_type(); }
};

}  // namespace norvex::sysml

#pragma once
// Feature: a type that is a feature of other types.
//
// Shape: Type plus the two dedicated member slots of the catalogue, the cross-feature membership
// (visited before the declaration) and the feature-value membership (visited after the declaration
// group). A feature that is an end through its membership visits its heritage before its declared
// multiplicity.

#include <optional>

#include "sysml.model/feature_direction.hpp"
#include "sysml.model/generated/class/type.hpp"
#include "sysml.model/member_accessor.hpp"

namespace norvex::sysml {

class Feature : public Type {
 public:
  using Type::Type;

  bool is_end_through_membership() const noexcept { return flag(flags::end_through_membership); }

  // The direction given by an owning parameter membership, else the declared one.
  std::optional<FeatureDirectionKind> direction() const noexcept {
    if (auto parameter = direction_bits(field(flags::parameter_direction))) return parameter;
    return explicit_direction();
  }
  std::optional<FeatureDirectionKind> explicit_direction() const noexcept {
    return direction_bits(field(flags::declared_direction));
  }
  void set_direction(std::optional<FeatureDirectionKind> direction) noexcept {
    set_field(flags::declared_direction,
              direction ? static_cast<std::uint8_t>(*direction) : flags::declared_direction_none);
  }

  bool is_unique() const noexcept { return !flag(flags::nonunique); }
  void set_is_unique(bool value) noexcept { set_flag(flags::nonunique, !value); }
  bool is_nonunique() const noexcept { return !is_unique(); }
  void set_is_nonunique(bool value) noexcept { set_is_unique(!value); }
  bool is_ordered() const noexcept { return flag(flags::ordered); }
  void set_is_ordered(bool value) noexcept { set_flag(flags::ordered, value); }
  bool is_derived() const noexcept { return flag(flags::derived); }
  void set_is_derived(bool value) noexcept { set_flag(flags::derived, value); }
  // Usages that are always referential, with a direction, ends, or neither owned by a feature
  // membership nor featured are never composite, whatever was declared.
  bool is_composite() const noexcept;
  bool is_composite_explicitly() const noexcept { return flag(flags::composite); }
  void set_is_composite(bool value) noexcept { set_flag(flags::composite, value); }
  // Declared as an end, or an end through its membership.
  bool is_end() const noexcept { return is_end_explicitly() || is_end_through_membership(); }
  bool is_end_explicitly() const noexcept { return flag(flags::end); }
  void set_is_end(bool value) noexcept { set_flag(flags::end, value); }
  bool is_constant() const noexcept;
  bool is_constant_explicitly() const noexcept { return flag(flags::constant); }
  void set_is_constant(bool value) noexcept { set_flag(flags::constant, value); }
  bool is_variable() const noexcept;
  bool is_variable_explicitly() const noexcept { return flag(flags::variable); }
  // Refused (false, nothing stored) for usages.
  bool try_set_is_variable(bool value) noexcept;
  bool is_portion() const noexcept;
  void set_is_portion(bool value) noexcept { set_flag(flags::portion, value); }

  // The parent when it is a FeatureMembership, and the type that owns the feature through one.
  Relationship* owning_feature_membership() const noexcept;
  Type* owning_type() const noexcept;
  // The owning type of a feature that is an end through its membership.
  Type* end_owning_type() const noexcept;
  // The first heritage row of exactly that metaclass, or null.
  Relationship* owned_reference_subsetting() const noexcept;
  Relationship* owned_cross_subsetting() const noexcept;
  Feature* referenced_feature() const noexcept;
  Feature* referenced_feature_target() const noexcept;
  Feature* first_chaining_feature() const noexcept;
  Feature* last_chaining_feature() const noexcept;
  // The last chaining feature, or the feature itself.
  const Feature* feature_target() const noexcept;
  // The name under which the Python properties know the feature target.
  const Feature* basic_feature() const noexcept { return feature_target(); }
  Feature* cross_feature() const;

  // Keeps the owner-dependent flags: owned through a feature or variant membership, and end through the
  // membership.
  void on_parent_changed(OptionalNodeRef<BasicAstNode> old_parent,
                         OptionalNodeRef<BasicAstNode> new_parent) override;

  // The declaration group, then the feature-value slot.
  VisitAction visit_type_owned(ChildrenVisitor& visitor) const override;
  // The cross-feature slot first: it is printed before the declaration.
  VisitAction visit_all_owned(ChildrenVisitor& visitor) const override;

 private:
  static std::optional<FeatureDirectionKind> direction_bits(std::uint8_t bits) noexcept {
    if (bits == flags::parameter_direction_none) return std::nullopt;
    return static_cast<FeatureDirectionKind>(bits);
  }

#include "sysml.model/generated/members/feature.inc"
};

// The parameter held by a dedicated member slot: the member's target when it is a ReferenceUsage.
ReferenceUsage* parameter_of(const Relationship* member) noexcept;
// The argument of that parameter: the target of its feature-value member when it is an Expression.
Expression* argument_of(const Relationship* member) noexcept;

}  // namespace norvex::sysml

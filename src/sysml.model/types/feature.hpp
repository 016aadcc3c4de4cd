#pragma once
// Feature: a type that is a feature of other types.
//
// Shape: Type plus two dedicated member slots, the cross-feature membership (visited before the
// declaration) and the feature-value membership (visited after the declaration group). A feature that
// is an end through its membership visits its heritage before its declared multiplicity.

#include <optional>

#include "sysml.model/feature_direction.hpp"
#include "sysml.model/generated/class/type.hpp"

namespace norvex::sysml {

class Feature : public Type {
 public:
  using Type::Type;

  Relationship* cross_feature_member() const noexcept { return cross_feature_member_; }
  void set_cross_feature_member(Relationship* membership) noexcept { cross_feature_member_ = membership; }
  Relationship* feature_value_member() const noexcept { return feature_value_member_; }
  void set_feature_value_member(Relationship* membership) noexcept { feature_value_member_ = membership; }
  // The feature-value slot itself, for the member accessors that keep it consistent.
  Relationship** feature_value_slot() noexcept { return &feature_value_member_; }
  Relationship* const* feature_value_slot() const noexcept { return &feature_value_member_; }
  Relationship** cross_feature_slot() noexcept { return &cross_feature_member_; }
  Relationship* const* cross_feature_slot() const noexcept { return &cross_feature_member_; }
  bool is_end_through_membership() const noexcept {
    return (flag_byte(6) & flags::end_through_membership) != 0;
  }

  // The direction given by an owning parameter membership, else the declared one.
  std::optional<FeatureDirectionKind> direction() const noexcept {
    if (auto parameter = direction_bits(flag_byte(5) & 3)) return parameter;
    return explicit_direction();
  }
  std::optional<FeatureDirectionKind> explicit_direction() const noexcept {
    return direction_bits(static_cast<std::uint8_t>(flag_byte(4) >> 6));
  }
  void set_direction(std::optional<FeatureDirectionKind> direction) noexcept {
    set_flag_bits(4, 0xC0,
                  static_cast<std::uint8_t>((direction ? static_cast<std::uint8_t>(*direction) : 3) << 6));
  }

  bool is_unique() const noexcept { return (flag_byte(5) & 0x08) == 0; }
  void set_is_unique(bool value) noexcept { set_flag_bits(5, 0x08, value ? 0 : 0x08); }
  bool is_nonunique() const noexcept { return !is_unique(); }
  void set_is_nonunique(bool value) noexcept { set_is_unique(!value); }
  bool is_ordered() const noexcept { return (flag_byte(5) & 0x04) != 0; }
  void set_is_ordered(bool value) noexcept { set_flag_bits(5, 0x04, value ? 0x04 : 0); }
  bool is_derived() const noexcept { return (flag_byte(5) & 0x80) != 0; }
  void set_is_derived(bool value) noexcept { set_flag_bits(5, 0x80, value ? 0x80 : 0); }
  // Usages that are always referential, with a direction, ends, or neither owned by a feature
  // membership nor featured are never composite, whatever was declared.
  bool is_composite() const noexcept;
  bool is_composite_explicitly() const noexcept { return (flag_byte(0) & 0x04) != 0; }
  void set_is_composite(bool value) noexcept { set_flag_bits(0, 0x04, value ? 0x04 : 0); }
  // Declared as an end, or an end through its membership.
  bool is_end() const noexcept { return (flag_byte(6) & 0x03) != 0; }
  bool is_end_explicitly() const noexcept { return (flag_byte(6) & 0x01) != 0; }
  void set_is_end(bool value) noexcept { set_flag_bits(6, 0x01, value ? 0x01 : 0); }
  bool is_constant() const noexcept;
  bool is_constant_explicitly() const noexcept { return (flag_byte(5) & 0x20) != 0; }
  void set_is_constant(bool value) noexcept { set_flag_bits(5, 0x20, value ? 0x20 : 0); }
  bool is_variable() const noexcept;
  bool is_variable_explicitly() const noexcept { return (flag_byte(5) & 0x40) != 0; }
  // Refused (false, nothing stored) for usages.
  bool try_set_is_variable(bool value) noexcept;
  bool is_portion() const noexcept;
  void set_is_portion(bool value) noexcept { set_flag_bits(5, 0x10, value ? 0x10 : 0); }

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
  Element* feature_value_expression() const noexcept;

  // Keeps the owner-dependent flags: owned through a feature or variant membership, and end through the
  // membership.
  void on_parent_changed(OptionalNodeRef<BasicAstNode> old_parent,
                         OptionalNodeRef<BasicAstNode> new_parent) override;

  VisitAction visit_type_owned(ChildrenVisitor& visitor) const override;
  VisitAction visit_all_owned(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  static std::optional<FeatureDirectionKind> direction_bits(std::uint8_t bits) noexcept {
    if (bits == 3) return std::nullopt;
    return static_cast<FeatureDirectionKind>(bits);
  }

  Relationship* cross_feature_member_ = nullptr;
  Relationship* feature_value_member_ = nullptr;
};

// The parameter held by a dedicated member slot: the member's target when it is a ReferenceUsage.
ReferenceUsage* parameter_of(const Relationship* member) noexcept;
// The argument of that parameter: the target of its feature-value member when it is an Expression.
Expression* argument_of(const Relationship* member) noexcept;

}  // namespace norvex::sysml

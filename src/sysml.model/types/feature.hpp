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
  bool is_end_through_membership() const noexcept { return (flag_byte(6) & flags::end_through_membership) != 0; }

  // The direction given by an owning parameter membership, else the declared one.
  std::optional<FeatureDirectionKind> direction() const noexcept {
    if (auto parameter = direction_bits(flag_byte(5) & 3)) return parameter;
    return explicit_direction();
  }
  std::optional<FeatureDirectionKind> explicit_direction() const noexcept {
    return direction_bits(static_cast<std::uint8_t>(flag_byte(4) >> 6));
  }
  void set_direction(std::optional<FeatureDirectionKind> direction) noexcept {
    set_flag_bits(4, 0xC0, static_cast<std::uint8_t>((direction ? static_cast<std::uint8_t>(*direction) : 3) << 6));
  }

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

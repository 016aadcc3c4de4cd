// Flag properties, owners and chain accessors of Feature.

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/requirement_accessors.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml {
namespace {

bool is_always_referential(Types kind) noexcept {
  switch (kind) {
    case Types::ReferenceUsage:
    case Types::AttributeUsage:
    case Types::EnumerationUsage:
    case Types::EventOccurrenceUsage:
    case Types::BindingConnectorAsUsage:
    case Types::SuccessionAsUsage:
    case Types::PerformActionUsage:
    case Types::ExhibitStateUsage:
    case Types::IncludeUseCaseUsage:
      return true;
    default:
      return false;
  }
}

bool owned_through_feature_membership(const Feature& f) noexcept {
  return f.flag(flags::owned_through_feature_membership);
}

Relationship* first_heritage_row(const Feature& f, Types kind) noexcept {
  const auto& rows = f.heritage_container();
  const auto kinds = rows.relationship_types();
  for (std::size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i] == kind) return static_cast<Relationship*>(rows.relationships()[i]);
  return nullptr;
}

Feature* as_feature(Element* e) noexcept {
  return e != nullptr && e->is(Types::Feature) ? static_cast<Feature*>(e) : nullptr;
}

}  // namespace

bool Feature::is_composite() const noexcept {
  const Types kind = type_id();
  if (is_always_referential(kind)) return false;
  if (!is(Types::Usage)) return is_composite_explicitly();
  if (!is_composite_explicitly() || field(flags::parameter_direction) != flags::parameter_direction_none ||
      explicit_direction() || is_end())
    return false;
  bool featured = owned_through_feature_membership(*this);
  if (!featured) {
    const auto kinds = type_relationships_container().relationship_types();
    featured = std::find(kinds.begin(), kinds.end(), Types::TypeFeaturing) != kinds.end();
  }
  if (!featured) return false;
  if (kind != Types::PortUsage) return true;
  const Element* owner = scoped_owner();
  return owned_through_feature_membership(*this) && owner != nullptr &&
         (owner->type_id() == Types::PortUsage || owner->type_id() == Types::PortDefinition ||
          owner->type_id() == Types::ConjugatedPortDefinition);
}

bool Feature::is_constant() const noexcept {
  if (is_constant_explicitly()) return true;
  if (!is(Types::Usage)) return false;
  return is_end() && is_variable_explicitly();
}

bool Feature::is_variable() const noexcept {
  if (is_variable_explicitly()) return true;
  if (is(Types::Usage)) return false;
  return is_constant_explicitly();
}

bool Feature::try_set_is_variable(bool value) noexcept {
  if (is(Types::Usage)) return false;
  set_flag(flags::variable, value);
  return true;
}

bool Feature::is_portion() const noexcept {
  if (flag(flags::portion)) return true;
  if (is(Types::OccurrenceUsage) || is(Types::ConnectionUsage) || is(Types::FlowUsage))
    return flag(flags::portion_kind_present);
  return false;
}

Relationship* Feature::owning_feature_membership() const noexcept {
  Element* p = parent_element();
  return p != nullptr && p->is(Types::FeatureMembership) ? static_cast<Relationship*>(p) : nullptr;
}

Type* Feature::owning_type() const noexcept {
  Element* owner = scoped_owner();
  return owned_through_feature_membership(*this) && owner != nullptr && owner->is(Types::Type)
             ? static_cast<Type*>(owner)
             : nullptr;
}

Type* Feature::end_owning_type() const noexcept {
  Element* owner = scoped_owner();
  return is_end_through_membership() && owner != nullptr && owner->is(Types::Type) ? static_cast<Type*>(owner)
                                                                                   : nullptr;
}

Relationship* Feature::owned_reference_subsetting() const noexcept {
  return first_heritage_row(*this, Types::ReferenceSubsetting);
}

Relationship* Feature::owned_cross_subsetting() const noexcept {
  return first_heritage_row(*this, Types::CrossSubsetting);
}

Feature* Feature::referenced_feature() const noexcept {
  const Relationship* r = owned_reference_subsetting();
  return r != nullptr ? as_feature(r->target_element()) : nullptr;
}

Feature* Feature::referenced_feature_target() const noexcept {
  Feature* referenced = referenced_feature();
  if (referenced == nullptr) return nullptr;
  Feature* last = referenced->last_chaining_feature();
  return last != nullptr ? last : referenced;
}

Feature* Feature::first_chaining_feature() const noexcept {
  const auto& rows = type_relationships_container();
  const auto kinds = rows.relationship_types();
  for (std::size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i] == Types::FeatureChaining) return as_feature(rows.related_elements()[i]);
  return nullptr;
}

Feature* Feature::last_chaining_feature() const noexcept {
  return ::norvex::sysml::last_chaining_feature(*this);
}

const Feature* Feature::feature_target() const noexcept {
  const Feature* last = last_chaining_feature();
  return last != nullptr ? last : this;
}

Feature* Feature::cross_feature() const {
  const Relationship* crossing = owned_cross_subsetting();
  if (crossing == nullptr || crossing->target_element() == nullptr) return nullptr;
  const Feature& crossed = crossing->target_element()->cast<Feature>();
  const auto& rows = crossed.type_relationships_container();
  const auto kinds = rows.relationship_types();
  int seen = 0;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != Types::FeatureChaining) continue;
    if (++seen == 2) return &rows.related_elements()[i]->cast<Feature>();
  }
  return nullptr;
}

void Feature::on_parent_changed(OptionalNodeRef<BasicAstNode> old_parent,
                                OptionalNodeRef<BasicAstNode> new_parent) {
  Type::on_parent_changed(old_parent, new_parent);
  const auto* parent = static_cast<const Element*>(new_parent.get());
  set_flag(flags::owned_through_feature_membership,
           parent != nullptr && parent->is(Types::FeatureMembership));
  set_flag(flags::variant, parent != nullptr && parent->type_id() == Types::VariantMembership);
  const bool end =
      type_id() == Types::FlowEnd || (parent != nullptr && parent->type_id() == Types::EndFeatureMembership);
  set_flag(flags::end_through_membership, end);
  // A parameter takes its direction from its parameter membership, whatever it declares.
  std::uint8_t parameter = flags::parameter_direction_none;
  if (parent != nullptr && parent->is(Types::ParameterMembership))
    parameter =
        static_cast<std::uint8_t>(parameter_direction(static_cast<const ParameterMembership&>(*parent)));
  set_field(flags::parameter_direction, parameter);
}

}  // namespace norvex::sysml

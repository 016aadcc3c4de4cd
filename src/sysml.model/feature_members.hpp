#pragma once
// The typed views of a feature's own relationships and member slots: its owned redefinitions,
// subsettings and typings (heritage list), its owned type featurings, feature invertings and chainings
// (type-relationship list), and the accessors of its cross-feature and feature-value slots.

#include "sysml.model/member_accessor.hpp"
#include "sysml.model/visitable.hpp"

namespace norvex::sysml {

Visitable<Redefinition, Feature> owned_redefinitions(const Feature& feature) noexcept;
Visitable<Subsetting, Feature> owned_subsettings(const Feature& feature) noexcept;
Visitable<FeatureTyping, Type> owned_typings(const Feature& feature) noexcept;
Visitable<TypeFeaturing, Type> owned_type_featurings(const Feature& feature) noexcept;
Visitable<FeatureInverting, Feature> owned_feature_invertings(const Feature& feature) noexcept;
Visitable<FeatureChaining, Feature> owned_feature_chainings(const Feature& feature) noexcept;
// The chaining features, in chain order.
Visitable<FeatureChaining, Feature> chaining_features(const Feature& feature) noexcept;

// The owned cross-feature slot: an owning membership of a feature.
OwnedFeatureAccessor<true> owned_cross_feature_member(Feature& feature) noexcept;
OwnedFeatureAccessor<false> owned_cross_feature_member(const Feature& feature) noexcept;
Feature* owned_cross_feature(const Feature& feature) noexcept;
// The owned cross feature, else the first owned feature of a plain owning membership that is not a
// multiplicity or metadata.
Feature* find_owned_cross_feature(const Feature& feature) noexcept;

}  // namespace norvex::sysml

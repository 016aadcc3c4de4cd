#pragma once
// The typed views of a feature's own relationships and member slots: its owned redefinitions,
// subsettings and typings (heritage list), its owned type featurings, feature invertings and chainings
// (type-relationship list), and the handles of its cross-feature and feature-value slots. The views
// and the slots come from the catalogue (the ranges and slots of Feature); the search for a cross
// feature written as a plain owned feature is the one piece written here.

#include "sysml.model/generated/class/feature.hpp"
#include "sysml.model/generated/ranges.hpp"

namespace norvex::sysml {

// The owned cross feature, else the first owned feature of a plain owning membership that is not a
// multiplicity or metadata.
Feature* find_owned_cross_feature(const Feature& feature) noexcept;

}  // namespace norvex::sysml

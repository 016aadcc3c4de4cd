#pragma once
// Which feature a feature stands for by redefinition, for the IDE features that lead from a feature to
// the feature it refines (`redefined_feature_of`, by metaclass):
//   KerML features and the expressions   `first_redefined_feature`: the target of the first owned
//                                        Redefinition to a feature; nothing when that target is a
//                                        placeholder (no later redefinition is tried);
//   perform, exhibit and include usages  `performed_behavior`: the performed element when it has the
//                                        expected kind and is not the usage itself, else the fallback;
//   other usages                         the naming feature of their metaclass.
// Read only; nothing is reported.

#include "basic_parser/node_ref.hpp"

namespace norvex::sysml {
class Feature;
class Usage;
}  // namespace norvex::sysml

namespace norvex::sysml::sema {

OptionalNodeRef<Feature> first_redefined_feature(const Feature& feature);
OptionalNodeRef<Feature> performed_behavior(const Usage& usage);
// A variant's first reference-subsetted feature, else (or when there is none) its first redefined one.
OptionalNodeRef<Feature> redefined_feature_fallback(const Usage& usage);
OptionalNodeRef<Feature> redefined_feature_of(const Feature& feature);

}  // namespace norvex::sysml::sema

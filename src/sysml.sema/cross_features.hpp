#pragma once
// Cross features of end features: the cross feature C of an end E (its owned cross feature, else the
// feature its cross subsetting crosses) is typed by E's types and featured by the other ends (directly
// for two ends, through a product feature for more); E cross-subsets the chain (opposite end, C); and
// C subsets the cross features of the ends that E redefines.
//
// Diagnostic, at C, with source "norvex": "feature-crossing-specialization"
//   "Invalid cross-feature - no opposite owned end feature found." when the owning type has no other end.
// A cross feature in another document than E's is read only: it is never changed from here.

#include "sysml.sema/worker.hpp"

namespace norvex::sysml {
class Feature;
class Type;
}  // namespace norvex::sysml

namespace norvex::sysml::sema {

// The result of the search over the owning type's other ends: the opposite end and, with three or more
// ends, the product feature that stands for the other ends together.
struct CrossCartesian {
  Feature* opposite = nullptr;
  Feature* product = nullptr;
};

// For three or more ends and an end without an owned cross subsetting, the opposite end is a new
// feature of the end, featured by the owning type, and the product a chain of new features typed by
// the other ends in turn.
CrossCartesian resolve_cross_cartesian_feature(Feature& end, Type& owner);

void cross_feature_step(Feature& end, const SemaContext& context);

}  // namespace norvex::sysml::sema

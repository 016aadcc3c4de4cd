#pragma once
// Supertypes from semantic metadata: a type annotated with metadata whose definition specializes
// `Metaobjects::SemanticMetadata` specializes the type that the metadata's `baseType` evaluates to
// (a Subsetting, FeatureTyping, Subclassification or Specialization by what the two are).
//
// Diagnostics, severity error, at the metadata, "{}" being the path of the feature giving `baseType`:
//   "model-error"     "Incomplete semantic metadata - baseType {} has no feature value."
//   "internal-error"  "Incomplete semantic metadata - baseType {} has not been resolved yet."
//   "model-error"     "Invalid semantic metadata - baseType {} does not return a type."
//   "model-error"     "Invalid semantic metadata - baseType does not return a type ({})." (the value)
// Problems of the evaluation itself are reported with their evaluation trace.

#include "sysml.sema/worker.hpp"

namespace norvex::sysml {
class Type;
}

namespace norvex::sysml::sema {

// Nothing when the library lacks `SemanticMetadata` or its `baseType`, or the context has no compiler.
void add_supertypes_from_semantic_metadata(Type& type, const SemaContext& context);

}  // namespace norvex::sysml::sema

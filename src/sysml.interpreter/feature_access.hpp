#pragma once
// The model-level operations behind feature access, shared by the compiler, the machine and semantic
// analysis: the feature that provides a feature's value in a scope (following redefinitions), the
// member features of a value, and the annotated elements of metadata.

#include <expected>

#include "sysml.interpreter/error.hpp"
#include "sysml.interpreter/value.hpp"

namespace norvex::sysml {
class Feature;
class Type;
}  // namespace norvex::sysml

namespace norvex::sysml::vm {

// The feature that provides `feature`'s value seen from `scope`: the first feature of the scope (in
// `feature` order) that is `feature` or redefines it, the innermost scope winning; `feature` itself
// when nothing does. An owned, unredefined feature defers to the scopes around a feature scope. With
// `keep_looking`, meeting `feature` itself does not end the search for a feature redefining it.
const Feature& find_feature_in_type(const Feature& feature, const Type* scope, bool keep_looking);

// For each item of `value`, the feature that provides `feature`'s value in that item; errors of kind
// "type" for built-in data values and nested arrays.
std::expected<Value, Error> member_features(const Value& value, const Feature& feature, bool keep_looking);

// The elements that metadata annotates, each bound to its library metaclass; a metaclass value is
// itself; anything else is an error of kind "type".
std::expected<Value, Error> annotated_elements(const stdlib::Cached& library, const Value& value);

}  // namespace norvex::sysml::vm

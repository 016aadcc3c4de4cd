#pragma once
// Implied redefinitions and implied names: the relationships that semantic analysis adds so that a
// feature redefines the corresponding feature of its general types (by role for state actions,
// transition parts and flow payloads; by position for ends, parameters and results), the marks that say
// a relationship was added by analysis, the owning type's table of names hidden by redefinition, and the
// names that an anonymous feature takes from the feature it stands for.

#include <optional>

#include "sysml.model/metaclass.hpp"

namespace norvex::sysml {
class Element;
class Feature;
class Relationship;
class Type;
}  // namespace norvex::sysml

namespace norvex::sysml::sema {

// Marks a relationship just created by analysis: implied, resolved, and (for specializations) the
// marker that validation of featuring types reads; a Redefinition also records its names.
void mark_implied(Relationship& relationship);
// Marks a relationship implied and records the names of a Redefinition, without the validation marker;
// it counts as resolved only when `resolved` is set.
void mark_implied(Relationship& relationship, bool resolved);
// Appends an implied relationship of `kind` from `type` to `general` to the type's heritage, marked.
Relationship& add_implied_supertype(Type& type, Type& general, Types kind);
// Appends an implied Redefinition of `redefined` by `feature`, unless the feature's own heritage already
// holds a Redefinition of it.
void redefine_implied(Feature& feature, Feature& redefined);
// Enters the redefined feature's name and short name, with its owning type, into the redefined-names
// table of the redefining feature's owning type; nothing for a placeholder or a missing end.
void record_redefinition(const Relationship& redefinition);
// Stores the source's effective names in the target's slots without declaring them (absent: empty).
void assign_implied_names(Element& target, const Element& source);

// The positional step: ends and parameters (for behavioural types), the result and the objective of the
// type redefine those of its general types, position by position.
void redefine_related_features(Type& type);
// The same for the arguments of an invocation-like expression against its instantiated type.
void redefine_instantiation_args(Type& expression);
// Ties an invocation to its instantiated type before its other rules: an implied Subsetting of a feature,
// else an implied FeatureTyping, so that its arguments find the parameters they redefine.
void type_invocation_expression(Type& expression);
void redefine_constructor_result_args(Type& expression);
// The role steps.
void redefine_state_actions(Type& state);
void redefine_transition_parts(Type& transition);
void redefine_flow_payload(Type& flow);
void redefine_classification_operand(Type& expression);

// The feature an anonymous feature takes its names from, by the naming rule of its metaclass.
std::optional<Feature*> naming_feature(const Feature& feature);
// Gives an anonymous feature (no declared name, no declared short name) the names of its naming feature.
void name_from_naming_feature(Feature& feature);

}  // namespace norvex::sysml::sema

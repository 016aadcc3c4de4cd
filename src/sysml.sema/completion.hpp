#pragma once
// The completion steps of features that the rule sets and the usage steps call:
//   featuring         value expressions, nested features and multiplicities take the featuring types of
//                     the feature they belong to; a connector without an owning type is featured by the
//                     context type of its ends;
//   transitions       `complete_transition` adds the implied transition-link source parameter, the
//                     transition link and the source (the feature declared before the transition);
//   successions       `complete_succession_ends` adds the implied ends of a succession written with
//                     fewer than two;
//   multiplicities    `evaluate_multiplicity_bounds` caches the bounds of a range, evaluated by the
//                     expression interpreter;
//   flow ends         `complete_flow_ends` gives the features of a flow's ends their direction, their
//                     implied subsettings and the library redefinitions of source output and target input.
// Every relationship created here is implied (`mark_implied`), so the semantic reset removes it again.

#include <cstddef>
#include <span>

#include "sysml.sema/worker.hpp"

namespace norvex::sysml {
class Element;
class Feature;
class MultiplicityRange;
class TransitionUsage;
class Type;
class Usage;
}  // namespace norvex::sysml

namespace norvex::sysml::sema {

// `feature` gets an implied TypeFeaturing by each featuring type of `source`.
void add_featuring_types_from(const Feature& source, Feature& feature);
// The step of expressions: a value expression takes the featuring types of the feature it values,
// another expression owned by a feature those of that feature (or of its owner when held in a slot).
void add_expression_featuring_types(Feature& expression);
// The step of multiplicities owned by a feature.
void add_multiplicity_featuring_types(Feature& multiplicity);
// A connector or connector usage without an owning type and without a type featuring is featured by
// its default featuring type, when it has one.
void add_connector_featuring_type(Feature& connector);

void complete_transition(TransitionUsage& transition);
// Only for a succession whose end list is empty or holds one declared end.
void complete_succession_ends(Usage& succession);

// Caches the range's bounds when its bounds expression evaluates to an integer, infinity or a range;
// leaves the cache unchanged otherwise. Needs the context's compiler.
void evaluate_multiplicity_bounds(MultiplicityRange& range, const SemaContext& context);

// The post transformation of features that are no expressions: the cross feature of an end, and the
// decision and merge specializations of a succession usage, whose ends are resolved by then.
void post_transform_feature(Feature& feature, const SemaContext& context);

// `position` 0 is the source end, 1 the target end.
void complete_flow_end(Feature& end, std::size_t position);
// The flow's ends in order: its declared ends, or its owned ends when it declares none.
void complete_flow_ends(Type& flow, const SemaContext& context);

}  // namespace norvex::sysml::sema

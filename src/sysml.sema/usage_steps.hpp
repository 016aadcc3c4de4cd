#pragma once
// The preparatory steps of usages, run before their rule sets (`usage_resolution_step`):
//   every usage             `specialize_variation`: a variant subsets its variation usage, or is typed
//                           by its variation definition;
//   TransitionUsage         `complete_transition`, then `transition_usage_step`: the trigger, effect and
//                           transition link redefine their library features, and the payload subsets the
//                           trigger's payload parameter and takes its name;
//   SuccessionAsUsage       `complete_succession_ends`, then `succession_end_references` (the ends refer
//                           to the features before and after the succession);
//                           `succession_control_specializations` (decision and merge nodes) reads what
//                           the ends refer to, so it runs with the post transformation, once the ends
//                           are resolved;
//   ForLoopActionUsage      `for_loop_step`: the loop variable redefines the library's and subsets the
//                           sequence.
// And helpers of other steps: `succession_source_feature`, `add_flow_end_redefinition`,
// `is_plain_occurrence_feature` (the derivation of a usage's `mayTimeVary`).

#include <cstddef>

#include "basic_parser/node_ref.hpp"
#include "sysml.sema/worker.hpp"

namespace norvex::sysml {
class Element;
class Feature;
class ForLoopActionUsage;
class TransitionUsage;
class Usage;
}  // namespace norvex::sysml

namespace norvex::sysml::sema {

// Runs the steps above that the usage's metaclass has.
void usage_resolution_step(Usage& usage, const SemaContext& context);

void specialize_variation(Usage& usage);
void transition_usage_step(TransitionUsage& transition, const SemaContext& context);
void succession_end_references(Usage& succession);
void succession_control_specializations(Usage& succession, const SemaContext& context);
void for_loop_step(ForLoopActionUsage& loop, const SemaContext& context);

// Where a succession starts: for the succession of a transition, the transition's source feature;
// otherwise the feature declared before it.
OptionalNodeRef<Feature> succession_source_feature(const Feature& succession);
// The end at `index` 0 redefines the library's source output, at 1 its target input; others nothing.
void add_flow_end_redefinition(Feature& end, std::size_t index, const SemaContext& context);
// A feature of an occurrence that may have different values over time: not a portion, a binding or a
// succession, not a composite action or flow, owned by an occurrence type, no link between occurrences,
// and, when composite, no action.
bool is_plain_occurrence_feature(const Feature& feature);

}  // namespace norvex::sysml::sema

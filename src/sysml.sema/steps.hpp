#pragma once
// The per-metaclass semantic steps that the worker runs for each element, chosen through the table
// generated from sema_rules.json:
//   prepare_element       the preparatory step (for a FeatureValue: the naming of the feature it values;
//                         for features and expressions: the steps of expression_steps.hpp);
//   apply_semantic_rules  the rule set: implicit specializations (unless conjugated), the heritage step,
//                         the role redefinitions, the naming step and, for usages, `finish_usage`; for a
//                         Redefinition built by analysis without syntax, its redefined-names record;
//   post_transform        the post transformation of features (post_transform.cpp).

#include "sysml.sema/worker.hpp"

namespace norvex::sysml {
class Element;
class Usage;
}  // namespace norvex::sysml

namespace norvex::sysml::sema {

void prepare_element(Element& element, const SemaContext& context);
void apply_semantic_rules(Element& element, const SemaContext& context);
void post_transform(Element& element, const SemaContext& context);
// The last step of every usage's rule set: a variant usage nested in a feature takes that feature's
// featuring types, a transition's succession those of the transition.
void finish_usage(Usage& usage, const SemaContext& context);

}  // namespace norvex::sysml::sema

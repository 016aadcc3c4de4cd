#pragma once
// Post transformations: the last semantic step of a feature in one pass, run by the worker once the
// feature's rules have run (state `resolved`), after the post transformations of everything it owns.
// Multiplicity ranges evaluate their bounds, other features complete their cross features (both with
// feature completion, completion.hpp).
// For expressions it stores the result typing (`cached_result_type`) and computes `isModelLevelEvaluable`
// from the stored flags of the arguments, the result expression or the referent. `post_transform`
// chooses the step by metaclass from the table generated from result_typing.json; a metaclass without
// a post transformation is reported ("Element {} has no post transformation defined.", "internal-error").

namespace norvex::sysml {
class Element;
class InstantiationExpression;
}  // namespace norvex::sysml

namespace norvex::sysml::sema {

struct SemaContext;

void post_transform(Element& element, const SemaContext& context);

// True when every input argument (with a value) of the invocation is model-level evaluable; true for
// none.
bool all_arguments_evaluable(const InstantiationExpression& expression);

// Reports that the element's metaclass has no post transformation.
void report_missing_post_transformation(const SemaContext& context, const Element& element);

}  // namespace norvex::sysml::sema

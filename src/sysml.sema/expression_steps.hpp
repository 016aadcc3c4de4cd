#pragma once
// The preparatory steps that type features by their values and tie expressions to what they invoke:
//   apply_result_typing          a feature with a value (not an argument, no declared supertype first)
//                                specializes the result typing of its value expression;
//   copy_argument_heritage       the body of a feature reference expression given as an argument takes
//                                the argument's supertypes;
//   schedule_instantiated_type   an invocation's instantiated type is handled before the invocation;
//   bind_operator_function       an operator expression instantiates the library function of its
//                                operator, a trigger invocation the trigger function of its kind;
//   type_instantiation_result    a constructor's result is typed by (or subsets) what it instantiates.
// `expression_steps` runs the steps of an element's metaclass, chosen from the table generated from
// result_typing.json.

namespace norvex::sysml {
class Element;
class Feature;
class InstantiationExpression;
}  // namespace norvex::sysml

namespace norvex::sysml::sema {

struct SemaContext;

// The element's result typing and, for expressions, the steps of its metaclass.
void expression_steps(Element& element, const SemaContext& context);

void apply_result_typing(Feature& feature, const SemaContext& context);
void copy_argument_heritage(Feature& expression);
void schedule_instantiated_type(InstantiationExpression& expression, const SemaContext& context);
void bind_operator_function(InstantiationExpression& expression, const SemaContext& context);
void bind_trigger_function(InstantiationExpression& expression, const SemaContext& context);
void type_instantiation_result(InstantiationExpression& expression);

}  // namespace norvex::sysml::sema

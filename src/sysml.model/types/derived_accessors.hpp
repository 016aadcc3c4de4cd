#pragma once
// Derived properties computed on demand: targets of reference subsettings restricted to a kind, first
// supertypes of a kind, members found in slots or among the own children, and results of functions
// and expressions.

namespace norvex::sysml {

class Element;
class Feature;
class Type;
class Expression;
class ActionUsage;
class RequirementUsage;
class RenderingUsage;
class AssertConstraintUsage;
class EventOccurrenceUsage;
class PerformActionUsage;
class ViewRenderingMembership;
class BooleanExpression;
class OccurrenceUsage;
class Flow;
class FlowUsage;

// The referenced feature of the first reference subsetting (through feature chains) when `admits`
// accepts its metaclass, null when it does not, and the element itself without reference subsetting.
// They take any feature: usages whose class is not below the declaring one (an exhibit state is also a
// perform action and an event occurrence) carry the same property.
Feature* asserted_constraint(const Feature& usage) noexcept;
Feature* event_occurrence(const Feature& usage) noexcept;
Feature* performed_action(const Feature& usage) noexcept;
RenderingUsage* referenced_rendering(const ViewRenderingMembership& membership) noexcept;

// The first supertype that is a ConstraintDefinition kind or a Predicate.
Type* boolean_predicate(const BooleanExpression& expression);
// The first supertype that is an individual occurrence definition (of any type: connection usages are
// occurrence usages too).
Type* individual_definition(const Type& usage);

// The owned result expression of an expression or function.
Expression* result_expression(const Element& element) noexcept;
// The requirement of the first objective membership among the own children.
RequirementUsage* objective_requirement(const Type& type) noexcept;
// The entry, do or exit action among the own children (kind 0, 1 or 2).
ActionUsage* state_action(const Type& state, unsigned kind) noexcept;

// The first own return parameter.
Feature* owned_result_parameter(const Type& type) noexcept;
// The own return parameter, else that of the first function, calculation or constraint definition
// among the supertypes.
Feature* type_result(const Type& type);
// The own return parameter, else the result of the first calculation definition or function among
// the supertypes.
Feature* expression_result(const Type& expression);

// The function an expression evaluates: its instantiated type when that is a function, calculation or
// constraint definition, the first function among the supertypes of an instantiated feature, else the
// first function among the expression's own supertypes.
Type* expression_function(const Expression& expression);

// The transition step of a succession: its owner when that is a step-like feature specializing
// TransitionPerformances::TransitionPerformance; then the trigger, guard and effect among that step's
// owned features (the second, third and fourth).
Feature* transition_step(const Element& succession);
Feature* trigger_step(const Element& succession);
Expression* succession_guard_expression(const Element& succession);
Feature* effect_step(const Element& succession);

// The first type of the first end feature that has one, in member order (Association sourceType).
Type* association_source_type(const Element& association);
// The rendering of the first view-rendering membership among the features, owned then inherited, of
// a view definition, as `referenced_rendering` gives it.
RenderingUsage* view_rendering(const Element& view_definition);
// The default featuring type of a connector or connector usage: its context type; null for any other
// element.
Type* default_featuring_type(const Element& connector);

}  // namespace norvex::sysml

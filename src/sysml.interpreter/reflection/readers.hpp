#pragma once
// What the generated accessors read through: the model headers, the result families, and small
// readers that shape a model range or walk into something the families visit. Readers never fail:
// what the model lacks is an empty range or no element.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "sysml.interpreter/reflection/families.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/feature_direction.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/generated/ranges.hpp"
#include "sysml.model/type_flags.hpp"
#include "sysml.model/types/action_accessors.hpp"
#include "sysml.model/types/annotating_accessors.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/derived_accessors.hpp"
#include "sysml.model/types/expression_accessors.hpp"
#include "sysml.model/types/referent_members.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.model/types/requirement_accessors.hpp"
#include "sysml.model/types/transition_accessors.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.model/types/usage_views.hpp"
#include "sysml.model/walks/featuring_types.hpp"
#include "sysml.model/walks/filters.hpp"

namespace norvex::sysml::vm::readers {

// A member range as the typed view of its (relationship, element) pairs.
template <class R, class E, class Filter = always_true_t>
Visitable<R, E, Filter> pairs(MemberRangeRef range, Filter filter = {}) noexcept {
  return Visitable<R, E, Filter>{range, filter};
}

// The features of a directed range whose direction is the range's or inout.
inline Visitable<FeatureMembership, Feature, filters::WithDirection> directed(
    DirectedMemberRange range) noexcept {
  return {range.range, filters::WithDirection{range.direction}};
}

// Visits the types of a heritage range whose metaclass is in the mask (all when null).
struct HeritageTypes {
  HeritageRangeRef range;
  template <class F>
  void visit(F&& f) const {
    if (range.element == nullptr) return;
    const auto* type = range.element->try_cast<Type>();
    if (type == nullptr) return;
    HeritageOptions options;
    options.include_implied = range.option;
    auto walk = heritage_stream_with(*type, options);
    while (auto found = walk.next_type()) f(*found);
  }
};

// The featuring types of a feature, each once.
struct FeaturingTypes {
  const Feature& feature;
  template <class F>
  void visit(F&& f) const {
    auto walk = featuring_types_stream(feature, FeaturingTypesOptions{});
    while (auto found = walk.next()) f(*found);
  }
};

// Visits a ready list as the visited families expect.
template <class List>
struct ListRange {
  List list;
  template <class F>
  void visit(F&& f) const {
    for (const auto& item : list) f(item);
  }
};
template <class List>
ListRange<List> list_range(List list) {
  return {std::move(list)};
}

// Kind masks of the element sets that some ranges keep: steps (steps, expressions and actions),
// expressions (expressions, calculations and constraints) and actions (action and flow usages).
const char* step_kinds() noexcept;
const char* expression_kinds() noexcept;
const char* action_kinds() noexcept;

// The target of a member slot's relationship when it is a T (also for a broken slot: null).
template <class T>
const T* owned_target_as(const Relationship* member) noexcept {
  const Element* target = member != nullptr ? member->target_element() : nullptr;
  return target != nullptr ? target->try_cast<T>() : nullptr;
}
// The member action usage of a clause slot.
const ActionUsage* action_target(const Relationship* member) noexcept;
// The value expression of a parameter slot: its ReferenceUsage's value when that is an Expression.
// A slot whose target is no ReferenceUsage breaks the model's shape and gives null, not a failure.
const Expression* parameter_value(const Relationship* member) noexcept;
// The sequence argument of a for loop.
const Expression* seq_argument_of(const ForLoopActionUsage& loop) noexcept;

// The function of an expression, or of a calculation or constraint usage: the first type of its
// walk that is a function, calculation or constraint definition.
const Type* function_of(const Type& expression);
// The payload feature of a flow or flow usage; null when the slot holds anything else.
const Feature* payload_feature_of(const Feature& flow) noexcept;
// The argument expressions of an instantiation: the values of its input parameters, in order.
std::vector<const Element*> arguments_of(const InstantiationExpression& expression);
// The lower then the upper bound, each when present.
std::vector<const Element*> bounds_of(const MultiplicityRange& range) noexcept;
// The subject usage of a case or requirement, own or inherited.
const Usage* subject_parameter_of(const Type& type);
// The constraints of a requirement constrained with the given kind.
std::vector<const Element*> constraints_of(const Type& requirement, RequirementConstraintKind kind);
// The body texts of the documentation of an element, in order.
std::vector<std::string_view> documentation_texts(const Element& element);
// The owned related elements of every owned relationship, annotations left out.
std::vector<const Element*> owned_elements_of(const Element& element);
// The owning related element of a relationship; associations and connectors have none.
const Element* owning_related_element_of(const Element& element) noexcept;

// The element's own features with their memberships.
MemberRangeRef owned_features_of(const Element& element) noexcept;
// The stakeholders of every concern that a viewpoint frames, concern after concern.
std::vector<const Element*> viewpoint_stakeholders_of(const Element& viewpoint);

// The single element, or none, as a list.
std::vector<const Element*> one(const Element* element);

// A relationship's source and target elements, sources first; a dependency lists all its ends.
// An association's sources are its first end, its targets the other ends; a connector's are the
// referenced features of its ends. Every list keeps the model's order.
std::vector<const Element*> relationship_sources(const Element& relationship);
std::vector<const Element*> relationship_targets(const Element& relationship);
std::vector<const Element*> related_elements(const Element& relationship);
// The owned related elements of a relationship, annotations left out; an association's end features;
// a connector has none.
std::vector<const Element*> owned_related_elements(const Element& relationship);

// The end features a range yields (own and inherited, after the range's skip count); their referenced
// features, ends without one left out; the types of the ends, end after end.
std::vector<const Element*> end_features(MemberRangeRef range);
std::vector<const Element*> referenced_ends(MemberRangeRef range);
std::vector<const Element*> end_types(MemberRangeRef range);

}  // namespace norvex::sysml::vm::readers

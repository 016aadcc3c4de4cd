#pragma once
// What the generated accessors read through: the model headers, the result families, and small
// readers that shape a model range or walk into something the families visit. Readers never fail:
// what the model lacks is an empty range or no element.

#include <optional>
#include <span>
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

namespace norvex::sysml::vm::reflect {

// A member range as the typed view of its (relationship, element) pairs.
template <class R, class E, class Filter = always_true_t>
Visitable<R, E, Filter> pairs(MemberRangeRef range, Filter filter = {}) noexcept {
  return Visitable<R, E, Filter>{range, filter};
}

// The features of a directed range whose direction is the range's or inout.
inline Visitable<FeatureMembership, Feature, filters::WithDirection> directed(DirectedMemberRange range) noexcept {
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

// The single element, or none, as a list.
std::vector<const Element*> one(const Element* element);

// A relationship's source and target elements, sources first; a dependency lists all its ends.
std::vector<const Element*> relationship_sources(const Relationship& relationship);
std::vector<const Element*> relationship_targets(const Relationship& relationship);
std::vector<const Element*> related_elements(const Relationship& relationship);
// The owned related elements of a relationship, annotations left out.
std::vector<const Element*> owned_related_elements(const Relationship& relationship);

// The ends of an association or connector; `referenced` replaces each end by its referenced feature
// (ends without one are left out); `skip` leaves out that many first results.
std::vector<const Element*> end_features(const Element& element, bool referenced, std::size_t skip);
// The types of the ends of an association, the first `skip` ends left out.
std::vector<const Element*> end_types(const Element& element, std::size_t skip);

}  // namespace norvex::sysml::vm::reflect

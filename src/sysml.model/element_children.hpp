#pragma once
// The direct children of an element in the order of its typed child visit.

#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

// Calls `f(type, element)` for every child until it answers Stop.
template <class F>
VisitAction for_each_child(const Element& element, F&& f) {
  auto step = [&](const TypedRef<Element>& child) -> VisitAction { return f(child.type, child.element); };
  auto visitor = wrap_visitor<Element>(step);
  return element.do_visit(static_cast<AstNodeVisitor<Element>&>(visitor));
}

// Whether the metaclass is one of the relationships between types addressed by position: Specialization
// and its subtypes, TypeFeaturing, FeatureInverting, FeatureChaining, Conjugation, PortConjugation,
// Intersecting, Unioning, Disjoining and Differencing.
bool is_type_relationship(Types kind) noexcept;

}  // namespace norvex::sysml

#pragma once
// The typed views of a type's own unionings, intersectings, disjoinings and differencings (its
// type-relationship list), and the accessors of its declared-multiplicity slot. The views named after
// the related types (unioningType, intersectingType, differencingType, the disjoining types) are the
// same ranges; their consumers project the related element.

#include "sysml.model/member_accessor.hpp"
#include "sysml.model/visitable.hpp"

namespace norvex::sysml {

Visitable<Unioning, Type> owned_unionings(const Type& type) noexcept;
Visitable<Intersecting, Type> owned_intersectings(const Type& type) noexcept;
Visitable<Disjoining, Type> owned_disjoinings(const Type& type) noexcept;
Visitable<Differencing, Type> owned_differencings(const Type& type) noexcept;

// The multiplicity written in the declaration: an owning membership of a MultiplicityRange.
OwnedMultiplicityAccessor<true> declared_multiplicity_member(Type& type) noexcept;
OwnedMultiplicityAccessor<false> declared_multiplicity_member(const Type& type) noexcept;
// The member of the declared-multiplicity slot when it is a MultiplicityRange; null otherwise.
MultiplicityRange* declared_multiplicity(const Type& type) noexcept;

}  // namespace norvex::sysml

#include "sysml.model/type_members.hpp"

#include "sysml.model/generated/all_elements.hpp"

namespace norvex::sysml {

namespace {
MemberRangeRef type_relationships_of(const Type& type) noexcept {
  return {&type, member_selector(MemberGroup::type_relationships)};
}
}  // namespace

Visitable<Unioning, Type> owned_unionings(const Type& t) noexcept { return {type_relationships_of(t)}; }
Visitable<Intersecting, Type> owned_intersectings(const Type& t) noexcept {
  return {type_relationships_of(t)};
}
Visitable<Disjoining, Type> owned_disjoinings(const Type& t) noexcept { return {type_relationships_of(t)}; }
Visitable<Differencing, Type> owned_differencings(const Type& t) noexcept {
  return {type_relationships_of(t)};
}

OwnedMultiplicityAccessor<true> declared_multiplicity_member(Type& type) noexcept {
  return {&type, type.declared_multiplicity_slot()};
}

OwnedMultiplicityAccessor<false> declared_multiplicity_member(const Type& type) noexcept {
  return {&type, type.declared_multiplicity_slot()};
}

MultiplicityRange* declared_multiplicity(const Type& type) noexcept {
  return declared_multiplicity_member(type).member_element().get();
}

}  // namespace norvex::sysml

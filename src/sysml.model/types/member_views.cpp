// The member views of Namespace and Type: plain range values over the member-range walk.

#include "sysml.model/member_range.hpp"
#include "sysml.model/ref_cache.hpp"
#include "sysml.model/types/feature.hpp"
#include "sysml.model/types/namespace.hpp"
#include "sysml.model/types/relationship.hpp"
#include "sysml.model/types/type.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml {
namespace {

MemberRangeRef range(const Element& element, std::uint32_t selector) noexcept {
  return {&element, selector, true};
}

constexpr FeatureDirectionKind flip(FeatureDirectionKind d, std::size_t times) noexcept {
  if (times % 2 == 0 || d == FeatureDirectionKind::inout) return d;
  return d == FeatureDirectionKind::in ? FeatureDirectionKind::out : FeatureDirectionKind::in;
}

// The originalType of the type's first conjugation; an inline chain owned by the conjugation stands for
// its last feature.
const Type* conjugated_from(const Type& type) noexcept {
  auto row = first_conjugation_row(type);
  if (!row) return nullptr;
  const auto& rows = type.heritage_container();
  Element* related = rows.related_elements()[*row];
  if (related == nullptr) return nullptr;
  if (related->is(Types::Feature) &&
      static_cast<const Element*>(related->owning_relationship().get()) == rows.relationships()[*row])
    return static_cast<const Feature*>(related)->feature_target();
  return static_cast<const Type*>(related);
}

DirectedMemberRange resolved_directed(const Type& t0, FeatureDirectionKind d) {
  const std::uint32_t features = member_selector(MemberGroup::owned_c, 1);
  auto result = [&](const Type* t, std::size_t flips) {
    return DirectedMemberRange{range(t != nullptr ? *t : t0, features), flip(d, flips)};
  };
  auto none = [&](std::size_t flips) {
    return DirectedMemberRange{{nullptr, features, true}, flip(d, flips)};
  };
  if (!t0.is_conjugated()) return result(&t0, 0);
  const Type* c1 = conjugated_from(t0);
  if (c1 == nullptr) return none(1);
  if (c1 == &t0) return result(&t0, 1);
  if (!c1->is_conjugated()) return result(c1, 1);
  const Type* c2 = conjugated_from(*c1);
  if (c2 == nullptr) return none(0);
  if (c2 == c1 || c2 == &t0) return result(c2, 0);
  RefCache seen = RefCache::borrow();
  seen.try_visit(&t0);
  seen.try_visit(c1);
  seen.try_visit(c2);
  const Type* current = c2;
  for (std::size_t steps = 2;; ++steps) {
    if (!current->is_conjugated()) return result(current, steps);
    const Type* next = conjugated_from(*current);
    if (next == nullptr) return none(steps + 1);
    if (!seen.try_visit(next)) return result(next, steps + 1);
    current = next;
  }
}

}  // namespace

MemberRangeRef Namespace::owned_membership() const noexcept { return range(*this, 0); }
MemberRangeRef Namespace::owned_member() const noexcept { return range(*this, 0); }
MemberRangeRef Namespace::owned_import() const noexcept {
  return range(*this, member_selector(MemberGroup::owned_b));
}
MemberRangeRef Namespace::membership() const noexcept {
  return range(*this, member_selector(MemberGroup::all_owned, is(Types::Type) ? 1 : 0, 1));
}
MemberRangeRef Namespace::member() const noexcept { return membership(); }
MemberRangeRef Namespace::imported_membership() const noexcept {
  return range(*this, member_selector(MemberGroup::all_owned, 0, 2));
}

MemberRangeRef Type::owned_specialization() const noexcept {
  return range(*this, member_selector(MemberGroup::heritage));
}
MemberRangeRef Type::owned_feature_membership() const noexcept {
  return range(*this, member_selector(MemberGroup::owned_c));
}
MemberRangeRef Type::owned_feature() const noexcept { return owned_feature_membership(); }
MemberRangeRef Type::feature_membership() const noexcept {
  return range(*this, member_selector(MemberGroup::owned_c, 1));
}
MemberRangeRef Type::inherited_membership() const noexcept {
  return range(*this, member_selector(MemberGroup::all_owned, 2));
}
MemberRangeRef Type::inherited_feature() const noexcept {
  return range(*this, member_selector(MemberGroup::owned_c, 2));
}
MemberRangeRef Type::type_relationships_range() const noexcept {
  return range(*this, member_selector(MemberGroup::type_relationships));
}
DirectedMemberRange Type::owned_input() const noexcept { return {owned_feature(), FeatureDirectionKind::in}; }
DirectedMemberRange Type::owned_output() const noexcept {
  return {owned_feature(), FeatureDirectionKind::out};
}
DirectedMemberRange Type::input() const { return resolved_directed(*this, FeatureDirectionKind::in); }
DirectedMemberRange Type::output() const { return resolved_directed(*this, FeatureDirectionKind::out); }

}  // namespace norvex::sysml

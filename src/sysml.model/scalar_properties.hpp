#pragma once
// Flag-bit properties of the mixin metaclasses, the requirement identifier, the ends of an
// intersecting, and the member and heritage ranges that typed properties enumerate. Every flag getter
// reads one bit of the element's flag bytes; every setter rewrites only its own bits.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <type_traits>

#include "sysml.model/member_accessor.hpp"
#include "sysml.model/member_range.hpp"
#include "sysml.model/types/element.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml {

class Type;
class LoopActionUsage;
class MetadataAccessExpression;

enum class PortionKind : std::uint8_t { timeslice = 0, snapshot = 1 };

// LibraryPackage::isStandard.
bool is_standard(const Element& library_package) noexcept;
void set_is_standard(Element& library_package, bool value) noexcept;
// isImplied of an association or connector, the same bit as a relationship's.
bool is_implied_relationship(const Element& element) noexcept;
void set_is_implied_relationship(Element& element, bool value) noexcept;
// AssertConstraintUsage::isNegated.
bool is_negated(const Element& assert_constraint) noexcept;
void set_is_negated(Element& assert_constraint, bool value) noexcept;
// OccurrenceUsage::portionKind; empty while none was written.
std::optional<PortionKind> portion_kind(const Element& occurrence) noexcept;
void set_portion_kind(Element& occurrence, std::optional<PortionKind> kind) noexcept;
// StateDefinition and StateUsage isParallel.
bool is_parallel(const Element& state) noexcept;
void set_is_parallel(Element& state, bool value) noexcept;
// RequirementDefinition::reqId: the declared short name.
std::optional<StringID> req_id(const Element& requirement) noexcept;
void set_req_id(Element& requirement, std::optional<StringID> value) noexcept;

// Intersecting: the target end as stored, and the owning type.
Element* intersecting_type(const Element& intersecting) noexcept;
Type* type_intersected(const Element& intersecting) noexcept;

// LoopActionUsage::bodyAction: the target of the body-action slot when it is an action usage.
ActionUsage* body_action(const LoopActionUsage& loop) noexcept;
// The body-action slot, through which the body is set, replaced and removed.
ActionParameterAccessor<true> body_action_member(LoopActionUsage& loop) noexcept;
ActionParameterAccessor<false> body_action_member(const LoopActionUsage& loop) noexcept;
// MetadataAccessExpression::referencedElement: the target of its referenced-element slot, of any kind.
Element* referenced_element(const MetadataAccessExpression& expression) noexcept;
ElementAccessor<true> referenced_element_member(MetadataAccessExpression& expression) noexcept;
ElementAccessor<false> referenced_element_member(const MetadataAccessExpression& expression) noexcept;

// A walk over an element's heritage, keeping the types that suit the property that made it. The option
// is the include-implied flag of the walk.
struct HeritageRangeRef {
  const Element* element = nullptr;
  std::uint8_t option = 1;
};

// Calls `f` with each supertype of the range's element, in the heritage walk's order, whose metaclass is
// one of `kinds` or a subtype of one; `f` may answer Stop. An element that is not a type has none.
VisitAction visit_heritage_range(const HeritageRangeRef& range, std::initializer_list<Types> kinds,
                                 VisitAction (*f)(void*, TypedRefOfType), void* context);
template <class F>
VisitAction visit_heritage_range(const HeritageRangeRef& range, std::initializer_list<Types> kinds, F&& f) {
  return visit_heritage_range(
      range, kinds,
      [](void* c, TypedRefOfType t) { return (*static_cast<std::remove_reference_t<F>*>(c))(t); },
      const_cast<void*>(static_cast<const void*>(&f)));
}
// The first such supertype.
std::optional<TypedRefOfType> first_in_heritage_range(const HeritageRangeRef& range,
                                                      std::initializer_list<Types> kinds);

// The member ranges of the typed properties. Ranges that leave out their first element carry a skip
// count of 1, which the typed walk applies after its filters (filters::Skip).
namespace member_ranges {
MemberRangeRef operand(const Element& operator_expression) noexcept;
MemberRangeRef action(const Element& action_definition) noexcept;
MemberRangeRef feature(const Element& type) noexcept;
MemberRangeRef end_feature(const Element& type) noexcept;
MemberRangeRef directed_feature(const Element& type) noexcept;
MemberRangeRef owned_end_feature(const Element& type) noexcept;
MemberRangeRef related_type(const Element& association) noexcept;
MemberRangeRef target_type(const Element& association) noexcept;
MemberRangeRef association_end(const Element& association) noexcept;
MemberRangeRef related_element(const Element& association_or_connector) noexcept;
MemberRangeRef target(const Element& association_or_connector) noexcept;
MemberRangeRef owned_related_element(const Element& association_or_connector) noexcept;
MemberRangeRef step(const Element& behavior) noexcept;
MemberRangeRef parameter(const Element& behavior_or_step) noexcept;
MemberRangeRef expression(const Element& function) noexcept;
MemberRangeRef related_feature(const Element& connector) noexcept;
MemberRangeRef connector_end(const Element& connector) noexcept;
MemberRangeRef target_feature(const Element& connector) noexcept;
MemberRangeRef flow_end(const Element& flow) noexcept;
MemberRangeRef text(const Element& requirement_usage) noexcept;
MemberRangeRef assumed_constraint(const Element& requirement_usage) noexcept;
MemberRangeRef required_constraint(const Element& requirement_usage) noexcept;
MemberRangeRef framed_concern(const Element& requirement_definition) noexcept;
MemberRangeRef stakeholder_parameter(const Element& requirement_definition) noexcept;
MemberRangeRef actor_parameter(const Element& case_usage) noexcept;
MemberRangeRef member_range_group3(const Element& state_definition) noexcept;
MemberRangeRef satisfied_viewpoint(const Element& viewpoint_usage) noexcept;
MemberRangeRef member_range_group2(const Element& view_definition) noexcept;
MemberRangeRef view_condition(const Element& view_usage) noexcept;
}  // namespace member_ranges

namespace heritage_ranges {
HeritageRangeRef action_definition(const Element& action_usage) noexcept;
HeritageRangeRef association(const Element& connector) noexcept;
HeritageRangeRef interaction(const Element& flow) noexcept;
HeritageRangeRef item_definition(const Element& item_usage) noexcept;
HeritageRangeRef occurrence_definition(const Element& occurrence_usage) noexcept;
HeritageRangeRef part_definition(const Element& part_usage) noexcept;
HeritageRangeRef behavior(const Element& step) noexcept;
}  // namespace heritage_ranges

}  // namespace norvex::sysml

#include "sysml.model/scalar_properties.hpp"

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/loop_action_usage.hpp"
#include "sysml.model/types/metadata_access_expression.hpp"

namespace norvex::sysml {
namespace {

struct Bit {
  std::size_t byte;
  std::uint8_t mask;
};

constexpr Bit standard_bit{6, 1u << 3};
constexpr Bit implied_bit{3, 1u << 6};
constexpr Bit negated_bit{6, 1u << 2};
constexpr Bit portion_present_bit{1, 1u << 7};
constexpr Bit portion_value_bit{2, 1u << 2};
constexpr Bit parallel_bit{2, 1u << 5};

bool read(const Element& element, Bit bit) noexcept { return (element.flag_byte(bit.byte) & bit.mask) != 0; }
void write(Element& element, Bit bit, bool value) noexcept {
  element.set_flag_bits(bit.byte, bit.mask, value ? bit.mask : 0);
}

constexpr std::uint32_t owned_group2 = member_selector(MemberGroup::owned_b);
constexpr std::uint32_t owned_group3 = member_selector(MemberGroup::owned_c);
constexpr std::uint32_t inherited_group2 = member_selector(MemberGroup::owned_b, 1);
constexpr std::uint32_t inherited_group3 = member_selector(MemberGroup::owned_c, 1);
// A group that the member-range walk does not visit.
constexpr std::uint32_t unwalked_group = 6;

MemberRangeRef range(const Element& element, std::uint32_t selector, std::uint64_t skip = 0) noexcept {
  return {&element, selector, true, skip};
}

}  // namespace

bool is_standard(const Element& library_package) noexcept { return read(library_package, standard_bit); }
void set_is_standard(Element& library_package, bool value) noexcept {
  write(library_package, standard_bit, value);
}
bool is_implied_relationship(const Element& element) noexcept { return read(element, implied_bit); }
void set_is_implied_relationship(Element& element, bool value) noexcept {
  write(element, implied_bit, value);
}
bool is_negated(const Element& assert_constraint) noexcept { return read(assert_constraint, negated_bit); }
void set_is_negated(Element& assert_constraint, bool value) noexcept {
  write(assert_constraint, negated_bit, value);
}

std::optional<PortionKind> portion_kind(const Element& occurrence) noexcept {
  if (!read(occurrence, portion_present_bit)) return std::nullopt;
  return read(occurrence, portion_value_bit) ? PortionKind::snapshot : PortionKind::timeslice;
}

void set_portion_kind(Element& occurrence, std::optional<PortionKind> kind) noexcept {
  write(occurrence, portion_present_bit, kind.has_value());
  write(occurrence, portion_value_bit, kind ? *kind == PortionKind::snapshot : true);
}

bool is_parallel(const Element& state) noexcept { return read(state, parallel_bit); }
void set_is_parallel(Element& state, bool value) noexcept { write(state, parallel_bit, value); }

std::optional<StringID> req_id(const Element& requirement) noexcept {
  return requirement.declared_short_name();
}
void set_req_id(Element& requirement, std::optional<StringID> value) noexcept {
  requirement.set_declared_short_name(std::move(value));
}

Element* intersecting_type(const Element& intersecting) noexcept {
  return static_cast<const Relationship&>(intersecting).target_element();
}

Type* type_intersected(const Element& intersecting) noexcept {
  Element* parent = intersecting.parent_element();
  return parent != nullptr ? parent->try_cast<Type>() : nullptr;
}

ActionUsage* body_action(const LoopActionUsage& loop) noexcept {
  return body_action_member(loop).member_element().get();
}
ActionParameterAccessor<true> body_action_member(LoopActionUsage& loop) noexcept {
  return {&loop, loop.body_action_slot()};
}
ActionParameterAccessor<false> body_action_member(const LoopActionUsage& loop) noexcept {
  return {&loop, loop.body_action_slot()};
}

Element* referenced_element(const MetadataAccessExpression& expression) noexcept {
  return referenced_element_member(expression).member_element().get();
}
ElementAccessor<true> referenced_element_member(MetadataAccessExpression& expression) noexcept {
  return {&expression, expression.referenced_element_slot()};
}
ElementAccessor<false> referenced_element_member(const MetadataAccessExpression& expression) noexcept {
  return {&expression, expression.referenced_element_slot()};
}

VisitAction visit_heritage_range(const HeritageRangeRef& range, std::initializer_list<Types> kinds,
                                 VisitAction (*f)(void*, TypedRefOfType), void* context) {
  if (range.element == nullptr || !range.element->is(Types::Type)) return VisitAction::Continue;
  HeritageStream walk = heritage_stream(static_cast<const Type&>(*range.element), range.option != 0);
  for (auto entry = walk.pop(); entry; entry = walk.pop()) {
    bool admitted = false;
    for (Types kind : kinds) admitted = admitted || is_subtype_of(entry->general_type, kind);
    if (admitted && f(context, TypedRefOfType{entry->general_type, entry->general}) == VisitAction::Stop)
      return VisitAction::Stop;
  }
  return VisitAction::Continue;
}

std::optional<TypedRefOfType> first_in_heritage_range(const HeritageRangeRef& range,
                                                      std::initializer_list<Types> kinds) {
  std::optional<TypedRefOfType> first;
  visit_heritage_range(range, kinds, [&first](TypedRefOfType type) {
    first = type;
    return VisitAction::Stop;
  });
  return first;
}

namespace member_ranges {
MemberRangeRef operand(const Element& e) noexcept { return range(e, owned_group2); }
MemberRangeRef action(const Element& e) noexcept { return range(e, inherited_group3); }
MemberRangeRef feature(const Element& e) noexcept { return range(e, inherited_group3); }
MemberRangeRef end_feature(const Element& e) noexcept { return range(e, inherited_group3); }
MemberRangeRef directed_feature(const Element& e) noexcept { return range(e, inherited_group3); }
MemberRangeRef owned_end_feature(const Element& e) noexcept { return range(e, owned_group3); }
MemberRangeRef related_type(const Element& e) noexcept { return range(e, inherited_group3); }
MemberRangeRef target_type(const Element& e) noexcept { return range(e, inherited_group3, 1); }
MemberRangeRef association_end(const Element& e) noexcept { return range(e, inherited_group3); }
MemberRangeRef related_element(const Element& e) noexcept { return range(e, inherited_group3); }
MemberRangeRef target(const Element& e) noexcept { return range(e, inherited_group3, 1); }
MemberRangeRef owned_related_element(const Element& e) noexcept {
  return range(e, e.is(Types::Connector) ? unwalked_group : owned_group3);
}
MemberRangeRef step(const Element& e) noexcept { return range(e, inherited_group3); }
MemberRangeRef parameter(const Element& e) noexcept { return range(e, inherited_group3); }
MemberRangeRef expression(const Element& e) noexcept { return range(e, inherited_group3); }
MemberRangeRef related_feature(const Element& e) noexcept { return range(e, inherited_group3); }
MemberRangeRef connector_end(const Element& e) noexcept { return range(e, inherited_group3); }
MemberRangeRef target_feature(const Element& e) noexcept { return range(e, inherited_group3, 1); }
MemberRangeRef flow_end(const Element& e) noexcept { return range(e, inherited_group3); }
MemberRangeRef text(const Element& e) noexcept { return range(e, owned_group2); }
MemberRangeRef assumed_constraint(const Element& e) noexcept { return range(e, owned_group2); }
MemberRangeRef required_constraint(const Element& e) noexcept { return range(e, owned_group2); }
MemberRangeRef framed_concern(const Element& e) noexcept { return range(e, owned_group2); }
MemberRangeRef stakeholder_parameter(const Element& e) noexcept { return range(e, inherited_group2); }
MemberRangeRef actor_parameter(const Element& e) noexcept { return range(e, inherited_group2); }
MemberRangeRef member_range_group3(const Element& e) noexcept { return range(e, owned_group3); }
MemberRangeRef satisfied_viewpoint(const Element& e) noexcept { return range(e, owned_group3); }
MemberRangeRef member_range_group2(const Element& e) noexcept { return range(e, owned_group2); }
MemberRangeRef view_condition(const Element& e) noexcept { return range(e, inherited_group2); }
}  // namespace member_ranges

namespace heritage_ranges {
HeritageRangeRef action_definition(const Element& e) noexcept { return {&e, 1}; }
HeritageRangeRef association(const Element& e) noexcept { return {&e, 1}; }
HeritageRangeRef interaction(const Element& e) noexcept { return {&e, 1}; }
HeritageRangeRef item_definition(const Element& e) noexcept { return {&e, 1}; }
HeritageRangeRef occurrence_definition(const Element& e) noexcept { return {&e, 1}; }
HeritageRangeRef part_definition(const Element& e) noexcept { return {&e, 1}; }
HeritageRangeRef behavior(const Element& e) noexcept { return {&e, 1}; }
}  // namespace heritage_ranges

}  // namespace norvex::sysml

#include "sysml.model/visitors.hpp"

#include "sysml.model/generated/class/annotation.hpp"
#include "sysml.model/generated/class/membership.hpp"
#include "sysml.model/generated/class/requirement_constraint_membership.hpp"
#include "sysml.model/generated/ranges.hpp"
#include "sysml.model/types/comment.hpp"
#include "sysml.model/types/requirement_accessors.hpp"
#include "sysml.model/walks/filters.hpp"

namespace norvex::sysml {

VisitAction visit_one(ChildrenVisitor& visitor, const Element* element) {
  if (element == nullptr) return visitor.action;
  Element* const one[1]{const_cast<Element*>(element)};
  return visitor.action = visitor.visit(std::span<Element* const>{one});
}

VisitAction visit_span(ChildrenVisitor& visitor, std::span<Element* const> elements) {
  if (elements.empty()) return visitor.action;
  return visitor.action = visitor.visit(elements);
}

VisitAction visit_node_vector(ChildrenVisitor& visitor, const NodeRefVector<Element>& vector) {
  if (vector.empty()) return visitor.action;
  return visitor.action = visitor.visit(vector);
}

VisitAction visit_related_elements(ChildrenVisitor& visitor, const GenericRelatedElements& related) {
  if (related.empty()) return visitor.action;
  return visitor.action = visitor.visit(related);
}

namespace detail {

bool membership_filter_admits(const ChildrenVisitor& visitor, const Element& relationship) {
  const auto& r = static_cast<const Relationship&>(relationship);
  if (visitor.min_visibility != 0 && static_cast<std::uint8_t>(r.visibility()) < visitor.min_visibility)
    return false;
  return visitor.include_implied || !r.is_implied();
}

Element* related_element_of(const Element& relationship) {
  const auto& r = static_cast<const Relationship&>(relationship);
  return r.type_id() == Types::Annotation ? r.source_element() : r.target_element();
}

Element* owned_member_feature(const Element& relationship) {
  Element* member = static_cast<const Membership&>(relationship).owned_member_element();
  return member != nullptr && member->is(Types::Feature) ? member : nullptr;
}

std::uint8_t constraint_kind_code(const Element& membership) noexcept {
  const auto* m = membership.try_cast<RequirementConstraintMembership>();
  return m != nullptr ? static_cast<std::uint8_t>(requirement_constraint_kind(*m)) : 0xFF;
}

std::string_view comment_body(const Element& comment) noexcept {
  const auto* c = comment.try_cast<Comment>();
  return c != nullptr ? c->body() : std::string_view{};
}

MemberRangeRef stakeholder_range(const Element& concern) noexcept {
  return member_ranges::stakeholder_parameter(concern);
}

}  // namespace detail

}  // namespace norvex::sysml

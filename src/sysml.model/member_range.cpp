#include "sysml.model/member_range.hpp"

#include "sysml.model/ref_cache.hpp"
#include "sysml.model/types/feature.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.model/types/namespace.hpp"
#include "sysml.model/types/type.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.model/walks/import_stream.hpp"

namespace norvex::sysml {
namespace {

constexpr std::uint8_t group_of(std::uint32_t selector) noexcept { return selector & 0xFF; }
constexpr std::uint8_t inheritance_of(std::uint32_t selector) noexcept { return (selector >> 8) & 0xFF; }
constexpr std::uint8_t imports_of(std::uint32_t selector) noexcept { return (selector >> 16) & 0xFF; }
constexpr bool exposes_only_of(std::uint32_t selector) noexcept { return ((selector >> 24) & 0xFF) != 0; }

// Hands the element's group to the visitor.
VisitAction hand_over(const Element& element, std::uint8_t group, ChildrenVisitor& visitor) {
  switch (static_cast<MemberGroup>(group)) {
    case MemberGroup::all_owned:
      return element.visit_all_owned(visitor);
    case MemberGroup::owned_a:
      return element.visit_owned_a(visitor);
    case MemberGroup::owned_b:
      return element.visit_owned_b(visitor);
    case MemberGroup::owned_c:
      return element.visit_owned_c(visitor);
    case MemberGroup::heritage:
      return visit_related_elements(visitor, element.cast<Type>().heritage_container());
    case MemberGroup::type_relationships:
      return visit_related_elements(visitor, element.cast<Type>().type_relationships_container());
    default:
      return visitor.action;
  }
}

void walk_owned_and_inherited(const Element& element, std::uint8_t group, ChildrenVisitor& visitor,
                              std::uint8_t mode, bool from_import) {
  const bool is_type = element.is(Types::Type);
  RefCache cache;
  if (mode != 0 && is_type) {
    cache = RefCache::borrow();
    visitor.ref_cache = &cache;
  }
  if (mode != 2) hand_over(element, group, visitor);
  if (mode != 0 && visitor.action != VisitAction::Stop && is_type) {
    visitor.min_visibility = 1;
    HeritageStream walk(static_cast<const Type&>(element),
                        HeritageOptions{0, static_cast<std::uint8_t>(visitor.include_implied ? 1 : 0), 1});
    std::uint32_t previous_depth = 0;
    for (HeritageEntry entry = walk.next_entry(); entry.valid != 0; entry = walk.next_entry()) {
      if (from_import && entry.relationship->is_implied()) {
        walk.drop_last();
        continue;
      }
      if (entry.depth == previous_depth) {
        cache.leave();
        cache.enter();
      } else {
        cache.set_depth(entry.depth);
      }
      previous_depth = entry.depth;
      if (hand_over(*entry.general, group, visitor) == VisitAction::Stop ||
          visitor.action == VisitAction::Stop)
        break;
    }
  }
  visitor.ref_cache = nullptr;
  // The frames opened for supertypes belong to this walk; the handle's release closes the last one.
  cache.set_depth(0);
}

void walk_member_group(const Element& element, std::uint8_t group, std::uint32_t selector,
                       ChildrenVisitor& visitor) {
  const std::uint8_t imports = imports_of(selector);
  if (imports != 2) {
    walk_owned_and_inherited(element, group, visitor, inheritance_of(selector), false);
    if (imports == 0) return;
  }
  if (visitor.action == VisitAction::Stop || !element.is(Types::Namespace)) return;
  ImportStream stream(static_cast<const Namespace&>(element), exposes_only_of(selector));
  for (ImportItem item = stream.next(); item.engaged; item = stream.next()) {
    visitor.min_visibility = item.is_import_all != 0 ? 0 : 2;
    const Element* nested = nullptr;
    std::uint8_t mode = 0;
    if (is_subtype_of(item.kind, Types::Membership)) {
      Element* const one[] = {item.element};
      visit_span(visitor, one);
      // A membership without a member (possible in a model read from outside) has nothing to expand.
      const Element* member = static_cast<const Membership&>(*item.element).member_element();
      if (item.is_recursive != 0 && member != nullptr && member->is(Types::Namespace)) {
        nested = member;
        mode = 1;
      }
    } else {
      item.element->visit_all_owned(visitor);
      if (item.is_recursive != 0) {
        nested = item.element;
        mode = 2;
      }
    }
    if (visitor.action == VisitAction::Stop) return;
    if (nested != nullptr) walk_owned_and_inherited(*nested, group, visitor, mode, true);
  }
}

// Records a redefined feature, and the last link of a redefined chain written as a plain feature.
void cache_redefinitions(const Feature& feature, RefCache& cache) {
  const auto& rows = feature.heritage_container();
  const auto kinds = rows.relationship_types();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != Types::Redefinition) continue;
    Element* redefined = static_cast<const Relationship*>(rows.relationships()[i])->target_element();
    if (redefined == nullptr || !redefined->is(Types::Feature)) continue;
    cache.try_visit(redefined);
    if (redefined->type_id() == Types::Feature) {
      if (Feature* last = last_chaining_feature(static_cast<const Feature&>(*redefined)))
        cache.try_visit(last);
    }
  }
}

}  // namespace

void visit_member_range(const Element& element, std::uint32_t selector, bool include_implied,
                        ChildrenVisitor& visitor) {
  const std::uint8_t group = group_of(selector);
  if (group >= static_cast<std::uint8_t>(MemberGroup::empty)) return;
  visitor.include_implied = include_implied;
  walk_member_group(element, group, selector, visitor);
}

namespace detail {

Element* visit_member_feature(const Element& membership, RefCache* cache) {
  Element* feature = owned_member_feature(membership);
  if (feature == nullptr || cache == nullptr) return feature;
  const bool seen_first = cache->try_visit(feature);
  cache_redefinitions(static_cast<const Feature&>(*feature), *cache);
  return seen_first ? feature : nullptr;
}

}  // namespace detail

}  // namespace norvex::sysml

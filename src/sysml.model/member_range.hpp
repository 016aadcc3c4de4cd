#pragma once
// Member ranges: lazily walked groups of an element's relationships, optionally with those inherited
// from the supertypes of a type and those imported into a namespace. A range is a plain value; each
// visit is a fresh traversal that hands every list to a ChildrenVisitor.

#include <cstdint>

#include "sysml.model/feature_direction.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

// Which relationships of an element a range walks.
enum class MemberGroup : std::uint8_t {
  // Every owned relationship and owned related element, in textual order (visit_all_owned).
  all_owned = 0,
  // The owned relationships among which annotations and metadata are found (visit_owned_a).
  owned_a = 1,
  // The children: owned memberships and imports, among them comments and documentation (visit_owned_b).
  owned_b = 2,
  // The features group: owned features with the class's dedicated member slots (visit_owned_c).
  owned_c = 3,
  // A type's owned specializations and conjugations.
  heritage = 4,
  // A type's other owned type relationships (featurings, invertings, chainings, unionings, ...).
  type_relationships = 5,
  // No relationship at all: the range of a property that is always empty for the element.
  empty = 6,
};

// The four selector bytes as one value: group + 256 × inheritance + 65536 × imports +
// 16777216 × exposes_only. Inheritance: 0 own only, 1 own and inherited, 2 inherited only. Imports:
// 0 none, 1 own then imported, 2 imported only.
constexpr std::uint32_t member_selector(MemberGroup group, std::uint8_t inheritance = 0,
                                        std::uint8_t imports = 0, bool exposes_only = false) noexcept {
  return static_cast<std::uint32_t>(group) | (std::uint32_t{inheritance} << 8) |
         (std::uint32_t{imports} << 16) | (std::uint32_t{exposes_only ? 1u : 0u} << 24);
}

struct MemberRangeRef {
  const Element* element = nullptr;
  std::uint32_t selector = 0;
  bool include_implied = true;
  // How many of the typed range's elements to leave out first, applied after its filters.
  std::uint64_t skip = 0;
};

// A walk over an element's supertypes whose readers keep the types that suit the property that made
// it. The option is the include-implied flag of the heritage walk.
struct HeritageRangeRef {
  const Element* element = nullptr;
  std::uint8_t option = 1;
};

// A range that yields only the features whose direction is `direction` or inout.
struct DirectedMemberRange {
  MemberRangeRef range;
  FeatureDirectionKind direction = FeatureDirectionKind::in;
};

// Walks the range; the caller reads the visitor's `action` and its own state afterwards.
void visit_member_range(const Element& element, std::uint32_t selector, bool include_implied,
                        ChildrenVisitor& visitor);
// A range without an element visits nothing.
inline void visit_member_range(const MemberRangeRef& range, ChildrenVisitor& visitor) {
  if (range.element != nullptr)
    visit_member_range(*range.element, range.selector, range.include_implied, visitor);
}

}  // namespace norvex::sysml

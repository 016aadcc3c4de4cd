#pragma once
// Multi-valued properties answered as member ranges: which relationships of the element a property
// walks (a view's exposed elements, a viewpoint's stakeholders, a package's filter conditions, the own
// features, metadata and values of definitions and enumerations, features own then inherited, included
// use cases). The ranges come from the catalogue; they do not filter by metaclass, their readers view
// them with the property's types. The selectors below name the groups that hand-written views walk.

#include "sysml.model/generated/ranges.hpp"

namespace norvex::sysml {

// The features group, own only and own then inherited; the children, own only.
inline constexpr std::uint32_t owned_features_selector = member_selector(MemberGroup::owned_c);
inline constexpr std::uint32_t features_selector = member_selector(MemberGroup::owned_c, 1);
inline constexpr std::uint32_t children_selector = member_selector(MemberGroup::owned_b);
// The children, own then inherited and imported, only the exposed ones.
inline constexpr std::uint32_t exposed_selector = member_selector(MemberGroup::all_owned, 1, 2, true);

}  // namespace norvex::sysml

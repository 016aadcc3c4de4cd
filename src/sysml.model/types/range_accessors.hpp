#pragma once
// Multi-valued properties answered as member ranges: which relationships of the element a property
// walks. The ranges do not filter by metaclass; their readers view them with the property's types.

#include "sysml.model/member_range.hpp"

namespace norvex::sysml {

// Selector values of the ranges below.
inline constexpr std::uint32_t owned_features_selector = member_selector(MemberGroup::owned_c);
inline constexpr std::uint32_t features_selector = member_selector(MemberGroup::owned_c, 1);
inline constexpr std::uint32_t children_selector = member_selector(MemberGroup::owned_b);
// The children, own then imported, only the exposed ones.
inline constexpr std::uint32_t exposed_selector = member_selector(MemberGroup::all_owned, 1, 2, true);

// The view's exposed elements.
MemberRangeRef exposed_elements(const Element& view) noexcept;
// The stakeholders of a viewpoint definition or usage, and a package's filter conditions.
MemberRangeRef viewpoint_stakeholders(const Element& viewpoint) noexcept;
MemberRangeRef filter_conditions(const Element& package) noexcept;
// The own features of a definition (variants, owned usages of every kind) and an enumeration's values.
MemberRangeRef definition_owned_features(const Element& definition) noexcept;
MemberRangeRef enumerated_values(const Element& enumeration) noexcept;
// The own children of a definition, among which its metadata.
MemberRangeRef owned_metadata(const Element& definition) noexcept;
// Features, own then inherited: usages of a definition, connection, interface and flow ends, the
// states of a state definition, the views of a view definition, renderings.
MemberRangeRef features_with_inherited(const Element& element) noexcept;
// The own children of a use case, among which its included use cases.
MemberRangeRef included_use_cases(const Element& use_case) noexcept;

}  // namespace norvex::sysml

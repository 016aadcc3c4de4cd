#include "sysml.model/types/range_accessors.hpp"

namespace norvex::sysml {

MemberRangeRef exposed_elements(const Element& view) noexcept { return {&view, exposed_selector, true}; }
MemberRangeRef viewpoint_stakeholders(const Element& viewpoint) noexcept {
  return {&viewpoint, children_selector, true};
}
MemberRangeRef filter_conditions(const Element& package) noexcept {
  return {&package, children_selector, true};
}
MemberRangeRef definition_owned_features(const Element& definition) noexcept {
  return {&definition, owned_features_selector, true};
}
MemberRangeRef enumerated_values(const Element& enumeration) noexcept {
  return {&enumeration, owned_features_selector, true};
}
MemberRangeRef owned_metadata(const Element& definition) noexcept {
  return {&definition, children_selector, true};
}
MemberRangeRef features_with_inherited(const Element& element) noexcept {
  return {&element, features_selector, true};
}
MemberRangeRef included_use_cases(const Element& use_case) noexcept {
  return {&use_case, children_selector, true};
}

}  // namespace norvex::sysml

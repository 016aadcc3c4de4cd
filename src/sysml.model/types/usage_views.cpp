#include "sysml.model/types/usage_views.hpp"

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/derived_accessors.hpp"
#include "sysml.model/types/range_accessors.hpp"
#include "sysml.model/types/relationship_accessors.hpp"

namespace norvex::sysml {

namespace {
MemberRangeRef features(const Element& e) noexcept { return {&e, features_selector, true}; }
MemberRangeRef children(const Element& e) noexcept { return {&e, children_selector, true}; }
MemberRangeRef owned_features(const Element& e) noexcept { return {&e, owned_features_selector, true}; }
}  // namespace

SubtreeMask::SubtreeMask(std::initializer_list<Types> roots) noexcept {
  for (std::size_t i = 0; i < metaclass_count; ++i) {
    auto kind = static_cast<Types>(metaclass_count - 1 - i);
    bool admitted = false;
    for (Types root : roots) admitted = admitted || is_subtype_of(kind, root);
    mask[i] = admitted ? '1' : '0';
  }
  mask[metaclass_count] = '\0';
}

namespace {

const char* part_kinds() noexcept {
  static const SubtreeMask kinds{Types::PartUsage, Types::ConnectionUsage};
  return kinds.mask;
}
const char* action_kinds() noexcept {
  static const SubtreeMask kinds{Types::ActionUsage, Types::FlowUsage};
  return kinds.mask;
}

}  // namespace

Visitable<FeatureMembership, Usage, ElementIn> nested_parts(const Usage& usage) noexcept {
  return {owned_features(usage), ElementIn{part_kinds()}};
}
Visitable<FeatureMembership, Usage, ElementIn> owned_parts(const Definition& definition) noexcept {
  return {owned_features(definition), ElementIn{part_kinds()}};
}
Visitable<FeatureMembership, Usage, ElementIn> nested_actions(const Usage& usage) noexcept {
  return {owned_features(usage), ElementIn{action_kinds()}};
}
Visitable<FeatureMembership, Usage, ElementIn> owned_actions(const Definition& definition) noexcept {
  return {owned_features(definition), ElementIn{action_kinds()}};
}

Visitable<FeatureMembership, Usage, filters::IsDirected> directed_usages(const Usage& usage) noexcept {
  return {features(usage)};
}

namespace detail {

UseCaseUsage* included_use_case(const Element& include) noexcept {
  const auto* usage = include.try_cast<IncludeUseCaseUsage>();
  return usage != nullptr ? use_case_included(*usage) : nullptr;
}

}  // namespace detail

Visitable<FeatureMembership, IncludeUseCaseUsage, always_true_t, projections::IncludedUseCase>
included_use_case_view(const Element& use_case) noexcept {
  return {children(use_case)};
}

Visitable<RequirementVerificationMembership, RequirementUsage> verified_requirements(
    const Element& verification_case) noexcept {
  const auto* type = verification_case.try_cast<Type>();
  RequirementUsage* objective = type != nullptr ? objective_requirement(*type) : nullptr;
  if (objective == nullptr)
    return {MemberRangeRef{&verification_case, member_selector(MemberGroup::empty), true}};
  return {features(*objective)};
}

HeritageRangeRef payload_type(const Element& flow) noexcept {
  const Feature* payload = nullptr;
  if (const auto* f = flow.try_cast<Flow>())
    payload = payload_feature(*f);
  else if (const auto* u = flow.try_cast<FlowUsage>())
    payload = payload_feature(*u);
  return {payload, 1};
}

}  // namespace norvex::sysml

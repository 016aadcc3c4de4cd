#include "sysml.model/types/usage_views.hpp"

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/derived_accessors.hpp"
#include "sysml.model/types/range_accessors.hpp"
#include "sysml.model/types/relationship_accessors.hpp"

namespace norvex::sysml {

namespace {
MemberRangeRef owned_features(const Element& e) noexcept { return {&e, owned_features_selector, true}; }
MemberRangeRef features(const Element& e) noexcept { return {&e, features_selector, true}; }
MemberRangeRef children(const Element& e) noexcept { return {&e, children_selector, true}; }
// A group that the member-range walk does not visit: an empty view on the element.
constexpr std::uint32_t unwalked_selector = 6;
}  // namespace

HeritageRangeRef usage_definitions(const Usage& usage) noexcept { return {&usage, 1}; }
Visitable<FeatureMembership, Usage> usages(const Usage& usage) noexcept { return {features(usage)}; }
Visitable<FeatureMembership, Usage, IsDirected> directed_usages(const Usage& usage) noexcept {
  return {features(usage)};
}
Visitable<FeatureMembership, Usage> nested_usages(const Usage& usage) noexcept {
  return {owned_features(usage)};
}
Visitable<VariantMembership, Usage> variants(const Usage& usage) noexcept { return {owned_features(usage)}; }
Visitable<FeatureMembership, MetadataUsage> nested_metadata(const Usage& usage) noexcept {
  return {children(usage)};
}

#define NORVEX_DEFINE_NESTED_VIEW(name, Kind) \
  Visitable<FeatureMembership, Kind> name(const Usage& usage) noexcept { return {owned_features(usage)}; }
NORVEX_NESTED_USAGE_VIEWS(NORVEX_DEFINE_NESTED_VIEW)
#undef NORVEX_DEFINE_NESTED_VIEW

Visitable<FeatureMembership, StateUsage> states(const Element& state_definition) noexcept {
  return {features(state_definition)};
}
Visitable<FeatureMembership, ViewUsage> views(const Element& view_definition) noexcept {
  return {features(view_definition)};
}
Visitable<FeatureMembership, RenderingUsage> renderings(const Element& rendering_definition) noexcept {
  return {features(rendering_definition)};
}
HeritageRangeRef state_definitions(const Element& state_usage) noexcept { return {&state_usage, 1}; }
HeritageRangeRef interface_definitions(const Element& interface_usage) noexcept {
  return {&interface_usage, 1};
}
HeritageRangeRef flow_definitions(const Element& flow_usage) noexcept { return {&flow_usage, 1}; }

UseCaseUsage* IncludedUseCase::operator()(
    const RelatedElement<FeatureMembership, IncludeUseCaseUsage>& row) const noexcept {
  return row.element != nullptr ? use_case_included(*row.element) : nullptr;
}

Visitable<FeatureMembership, IncludeUseCaseUsage, always_true_t, IncludedUseCase> included_use_case_view(
    const Element& use_case) noexcept {
  return {children(use_case)};
}

Visitable<RequirementVerificationMembership, RequirementUsage> verified_requirements(
    const Element& verification_case) noexcept {
  const auto* type = verification_case.try_cast<Type>();
  RequirementUsage* objective = type != nullptr ? objective_requirement(*type) : nullptr;
  if (objective == nullptr) return {MemberRangeRef{&verification_case, unwalked_selector, true}};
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

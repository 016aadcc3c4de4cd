#pragma once
// Typed views of usages, definitions, states, views, renderings and cases: member ranges paired with
// the relationship and element kinds that their properties admit, and heritage ranges whose readers
// keep the types that suit the property. Every view is a fresh walk each time it is visited.

#include "sysml.model/scalar_properties.hpp"
#include "sysml.model/visitable.hpp"

namespace norvex::sysml {

class Usage;
class UseCaseUsage;

// Passes features that have a direction.
struct IsDirected {
  template <class R, class E>
  bool operator()(const RelatedElement<R, E>& row) const noexcept {
    return static_cast<const Feature*>(row.element)->direction().has_value();
  }
};

// A usage's definitions, which its readers keep among the classifiers of its heritage.
HeritageRangeRef usage_definitions(const Usage& usage) noexcept;
// The usages and directed usages of a usage, owned then inherited.
Visitable<FeatureMembership, Usage> usages(const Usage& usage) noexcept;
Visitable<FeatureMembership, Usage, IsDirected> directed_usages(const Usage& usage) noexcept;
// Own usages; the variants and their memberships; the metadata among the own children.
Visitable<FeatureMembership, Usage> nested_usages(const Usage& usage) noexcept;
Visitable<VariantMembership, Usage> variants(const Usage& usage) noexcept;
Visitable<FeatureMembership, MetadataUsage> nested_metadata(const Usage& usage) noexcept;

// The own usages of one kind (and its subkinds).
// clang-format off
#define NORVEX_NESTED_USAGE_VIEWS(X) \
  X(nested_references, ReferenceUsage) \
  X(nested_attributes, AttributeUsage) \
  X(nested_enumerations, EnumerationUsage) \
  X(nested_occurrences, OccurrenceUsage) \
  X(nested_items, ItemUsage) \
  X(nested_parts, PartUsage) \
  X(nested_ports, PortUsage) \
  X(nested_connections, ConnectorAsUsage) \
  X(nested_flows, FlowUsage) \
  X(nested_interfaces, InterfaceUsage) \
  X(nested_allocations, AllocationUsage) \
  X(nested_actions, ActionUsage) \
  X(nested_states, StateUsage) \
  X(nested_transitions, TransitionUsage) \
  X(nested_calculations, CalculationUsage) \
  X(nested_constraints, ConstraintUsage) \
  X(nested_requirements, RequirementUsage) \
  X(nested_concerns, ConcernUsage) \
  X(nested_cases, CaseUsage) \
  X(nested_analysis_cases, AnalysisCaseUsage) \
  X(nested_verification_cases, VerificationCaseUsage) \
  X(nested_use_cases, UseCaseUsage) \
  X(nested_views, ViewUsage) \
  X(nested_viewpoints, ViewpointUsage) \
  X(nested_renderings, RenderingUsage)
// clang-format on

#define NORVEX_DECLARE_NESTED_VIEW(name, Kind) \
  Visitable<FeatureMembership, Kind> name(const Usage& usage) noexcept;
NORVEX_NESTED_USAGE_VIEWS(NORVEX_DECLARE_NESTED_VIEW)
#undef NORVEX_DECLARE_NESTED_VIEW

// The states of a state definition and the views of a view definition, owned then inherited.
Visitable<FeatureMembership, StateUsage> states(const Element& state_definition) noexcept;
Visitable<FeatureMembership, ViewUsage> views(const Element& view_definition) noexcept;
// The renderings of a rendering definition, owned then inherited.
Visitable<FeatureMembership, RenderingUsage> renderings(const Element& rendering_definition) noexcept;
// The behaviours of a state usage, the interface definitions of an interface usage and the flow
// definitions (and interactions) of a flow usage, kept among the usage's heritage by their readers.
HeritageRangeRef state_definitions(const Element& state_usage) noexcept;
HeritageRangeRef interface_definitions(const Element& interface_usage) noexcept;
HeritageRangeRef flow_definitions(const Element& flow_usage) noexcept;

// The use case that an owned include-use-case usage includes (null when it includes none).
struct IncludedUseCase {
  UseCaseUsage* operator()(const RelatedElement<FeatureMembership, IncludeUseCaseUsage>& row) const noexcept;
};
// The use cases included by the own include-use-case usages of a use case definition or usage.
Visitable<FeatureMembership, IncludeUseCaseUsage, always_true_t, IncludedUseCase> included_use_case_view(
    const Element& use_case) noexcept;
// The requirements that the objective of a verification case definition or usage verifies; an empty
// view when the case has no objective requirement.
Visitable<RequirementVerificationMembership, RequirementUsage> verified_requirements(
    const Element& verification_case) noexcept;

// The payload types of a flow or flow usage: the heritage of its payload feature; a range over nothing
// when the payload slot is empty or holds anything but a payload feature.
HeritageRangeRef payload_type(const Element& flow) noexcept;

}  // namespace norvex::sysml

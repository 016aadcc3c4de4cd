#pragma once
// Typed views of usages, definitions, states, views, renderings and cases: member ranges paired with
// the relationship and element kinds that their properties admit, and heritage ranges whose readers
// keep the types that suit the property. Every view is a fresh walk each time it is visited. The plain
// views (usages, nested usages of each kind, variants, states, views, renderings, definitions) come from
// the catalogue; those with a filter, a projection or a choice of element are written here.

#include <initializer_list>

#include "sysml.model/generated/ranges.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/visitable.hpp"

namespace norvex::sysml {

class Definition;
class Usage;
class UseCaseUsage;

// The kind mask of some metaclasses and all their subtypes, for sets that no one subtree holds.
struct SubtreeMask {
  char mask[metaclass_count + 1];
  explicit SubtreeMask(std::initializer_list<Types> roots) noexcept;
};

// Passes elements whose metaclass the kind mask admits.
struct ElementIn {
  const char* mask;
  template <class R, class E>
  bool operator()(const RelatedElement<R, E>& row) const noexcept {
    return mask_admits(mask, row.element_type);
  }
};

// The own part usages of a usage or definition. Connection usages are parts in the metamodel though
// our class tree puts them below ConnectorAsUsage, so they are admitted beside PartUsage.
Visitable<FeatureMembership, Usage, ElementIn> nested_parts(const Usage& usage) noexcept;
Visitable<FeatureMembership, Usage, ElementIn> owned_parts(const Definition& definition) noexcept;
// The own action usages; flow usages are actions in the metamodel, admitted beside ActionUsage.
Visitable<FeatureMembership, Usage, ElementIn> nested_actions(const Usage& usage) noexcept;
Visitable<FeatureMembership, Usage, ElementIn> owned_actions(const Definition& definition) noexcept;

// The usages of a usage that have a direction, owned then inherited.
Visitable<FeatureMembership, Usage, filters::IsDirected> directed_usages(const Usage& usage) noexcept;

// The use cases included by the own include-use-case usages of a use case definition or usage.
Visitable<FeatureMembership, IncludeUseCaseUsage, always_true_t, projections::IncludedUseCase>
included_use_case_view(const Element& use_case) noexcept;
// The requirements that the objective of a verification case definition or usage verifies; an empty
// view when the case has no objective requirement.
Visitable<RequirementVerificationMembership, RequirementUsage> verified_requirements(
    const Element& verification_case) noexcept;

// The payload types of a flow or flow usage: the heritage of its payload feature; a range over nothing
// when the payload slot is empty or holds anything but a payload feature.
HeritageRangeRef payload_type(const Element& flow) noexcept;

}  // namespace norvex::sysml

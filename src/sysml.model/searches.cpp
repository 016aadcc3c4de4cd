#include "sysml.model/searches.hpp"

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/namespace.hpp"
#include "sysml.model/types/relationship.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml {

std::optional<std::size_t> find_first_row(const GenericRelatedElements& rows, const char* relationships,
                                          const char* related) noexcept {
  const auto kinds = rows.relationship_types();
  const auto related_kinds = rows.related_element_types();
  for (std::size_t i = 0; i < kinds.size(); ++i)
    if (mask_admits(relationships, kinds[i]) &&
        (related == nullptr || mask_admits(related, related_kinds[i])))
      return i;
  return std::nullopt;
}

std::optional<RelatedElement<Element, Element>> row_at(const GenericRelatedElements& rows,
                                                       std::optional<std::size_t> index) noexcept {
  if (!index) return std::nullopt;
  return RelatedElement<Element, Element>{rows.relationship_types()[*index],
                                          rows.related_element_types()[*index], rows.relationships()[*index],
                                          rows.related_elements()[*index]};
}

std::optional<RelatedElement<Element, Element>> find_first_of_kind(const GenericRelatedElements& rows,
                                                                   Types relationship) noexcept {
  return row_at(rows, find_first_row(rows, subtype_mask_of(relationship)));
}

std::optional<RelatedElement<Element, Element>> first_subject_membership(const Namespace& ns) noexcept {
  return find_first_of_kind(ns.children(), Types::SubjectMembership);
}

std::optional<RelatedElement<Element, Element>> first_objective_requirement(const Namespace& ns) noexcept {
  return row_at(ns.children(), find_first_row(ns.children(), subtype_mask_of(Types::ObjectiveMembership),
                                              subtype_mask_of(Types::RequirementUsage)));
}

std::optional<RelatedElement<Element, Element>> first_owned_multiplicity(const Namespace& ns) noexcept {
  const auto& rows = ns.children();
  const auto kinds = rows.relationship_types();
  const auto related = rows.related_element_types();
  for (std::size_t i = 0; i < kinds.size(); ++i)
    if (is_subtype_of(kinds[i], Types::OwningMembership) &&
        (related[i] == Types::Multiplicity || related[i] == Types::MultiplicityRange))
      return row_at(rows, i);
  return std::nullopt;
}

std::optional<std::size_t> first_result_parameter(const Namespace& ns) noexcept {
  return find_first_row(ns.children(), subtype_mask_of(Types::ReturnParameterMembership),
                        subtype_mask_of(Types::Feature));
}

namespace {

// The subject among the namespace's own children: a feature that is not a usage is none.
Usage* own_subject_parameter(const Namespace& ns) noexcept {
  auto row = first_subject_membership(ns);
  return row && row->element != nullptr ? row->element->try_cast<Usage>() : nullptr;
}

bool has_subject_kind(Types kind) noexcept {
  return is_subtype_of(kind, Types::CaseUsage) || is_subtype_of(kind, Types::RequirementUsage) ||
         is_subtype_of(kind, Types::CaseDefinition) || is_subtype_of(kind, Types::RequirementDefinition);
}

}  // namespace

Usage* subject_parameter(const Namespace& ns) {
  if (ns.type_id() == Types::SatisfyRequirementUsage) {
    if (const Relationship* subject =
            static_cast<const SatisfyRequirementUsage&>(ns).satisfaction_subject_member()) {
      Element* target = subject->target_element();
      return target != nullptr && target->is(Types::ReferenceUsage) ? static_cast<Usage*>(target) : nullptr;
    }
  }
  if (Usage* own = own_subject_parameter(ns)) return own;
  // Else the subject of the first case or requirement among the supertypes that has one.
  if (!ns.is(Types::Type)) return nullptr;
  HeritageStream walk = heritage_stream_with(static_cast<const Type&>(ns), HeritageOptions{1, 1, 1});
  for (auto entry = walk.pop(); entry; entry = walk.pop()) {
    if (entry->general == nullptr || !has_subject_kind(entry->general_type)) continue;
    if (Usage* inherited = own_subject_parameter(*entry->general)) return inherited;
  }
  return nullptr;
}

std::optional<RelatedElement<Element, Element>> first_feature_typing(
    const GenericRelatedElements& rows) noexcept {
  // ConjugatedPortTyping is the only specialization of FeatureTyping.
  return find_first_of_kind(rows, Types::FeatureTyping);
}

Type* first_feature_typing_type(const Feature& feature) noexcept {
  auto row = first_feature_typing(feature.heritage_container());
  return row && row->element != nullptr ? row->element->try_cast<Type>() : nullptr;
}

const Type* function_like_type(const Type& feature) {
  const Type* found = nullptr;
  for_each_feature_type(feature, [&](const TypedRefOfType& type) {
    switch (type.kind) {
      case Types::Function:
      case Types::Predicate:
      case Types::ConstraintDefinition:
      case Types::RequirementDefinition:
      case Types::ConcernDefinition:
      case Types::CalculationDefinition:
      case Types::CaseDefinition:
      case Types::AnalysisCaseDefinition:
      case Types::VerificationCaseDefinition:
      case Types::UseCaseDefinition:
      case Types::ViewpointDefinition:
        found = type.type;
        return VisitAction::Stop;
      default:
        return VisitAction::Continue;
    }
  });
  return found;
}

}  // namespace norvex::sysml

// Checks of the event occurrence, individual occurrence, part and port rules.

#include <boost/container/small_vector.hpp>
#include <span>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/searches.hpp"
#include "sysml.model/types/expression_accessors.hpp"
#include "sysml.model/types/requirement_accessors.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/sysml_a_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml {
namespace {

bool is_individual_definition(const TypedRefOfType& type) noexcept {
  return mask_admits(subtype_mask_of(Types::OccurrenceDefinition), type.kind) && is_individual(*type.type);
}

// The feature of an occurrence usage of any kind: connection and flow usages are no OccurrenceUsage in
// the class tree, but every kind is a usage.
const Feature& feature_of(
    const NodeRefs<const OccurrenceUsage, const ConnectionUsage, const FlowUsage>& usage) {
  return static_cast<const Feature&>(usage.element());
}

}  // namespace

void EventOccurrenceUsageReference::operator()(node_type element,
                                               ValidationContext<SysMLTraits> context) const {
  detail::check_usage_reference(*element, context, detail::occurrence_usage_kinds().c_str(), not_occurrence);
}

void OccurrenceUsageIndividualDefinition::operator()(node_type element,
                                                     ValidationContext<SysMLTraits> context) const {
  const Feature& usage = feature_of(element);
  boost::container::small_vector<const Type*, 32> definitions;
  for_each_feature_type(usage, [&](const TypedRefOfType& type) {
    if (is_individual_definition(type)) definitions.push_back(type.type);
  });
  if (definitions.size() < 2) return;
  const std::span<const Type*> kept = detail::most_specific_types({definitions.data(), definitions.size()});
  if (kept.size() < 2) return;
  DiagnosticArgs args = detail::args_at(usage);
  for (const Type* definition : kept) {
    const BasicDocument& document = definition->document_ref();
    args.related_information.push_back(
        DiagnosticRelatedInformation{.uri = document.url(),
                                     .segment = detail::name_segment(*definition),
                                     .message = std::string(individual_here.text()),
                                     .depth = 0,
                                     .document = &document});
  }
  context.report(std::move(args), at_most_one);
}

void OccurrenceUsageIndividualUsage::operator()(node_type element,
                                                ValidationContext<SysMLTraits> context) const {
  const Feature& usage = feature_of(element);
  if (!is_individual(usage)) return;
  bool found = false;
  for_each_feature_type(usage, [&](const TypedRefOfType& type) {
    found = is_individual_definition(type);
    return found ? VisitAction::Stop : VisitAction::Continue;
  });
  if (!found) context.report(detail::args_at(usage), no_individual_definition);
}

void PartUsagePartDefinition::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  // A type that did not resolve was reported by linking; it stands for a part definition here.
  auto part_definition = [](bool& found) {
    return [&found](const TypedRefOfType& type) {
      found = mask_admits(subtype_mask_of(Types::PartDefinition), type.kind) ||
              (type.type != nullptr && in_placeholder_document(*type.type));
      return found ? VisitAction::Stop : VisitAction::Continue;
    };
  };
  bool found = false;
  for_each_feature_type(*element, part_definition(found));
  if (!found) {
    context.report(detail::args_at(*element), no_part_definition);
    return;
  }
  // The implied subsetting of the library's parts makes every part usage typed by a part definition, so a
  // usage with typings of its own is judged by what it declares: those typings and the features it declares
  // to subset or redefine. One without typings of its own takes its part definition from what it
  // specializes, in the end from the library.
  const auto& heritage = element->heritage_container();
  const auto kinds = heritage.relationship_types();
  const auto relationships = heritage.relationships();
  bool typed = false;
  for (std::size_t i = 0; i < kinds.size() && !typed; ++i) {
    typed =
        kinds[i] == Types::FeatureTyping && !static_cast<const Relationship*>(relationships[i])->is_implied();
  }
  if (!typed) return;
  found = false;
  for_each_declared_feature_type(*element, part_definition(found));
  if (!found) context.report(detail::args_at(*element), no_part_definition);
}

void ConjugatedPortDefinitionConjugatedPortDefinitionIsEmpty::operator()(
    node_type element, ValidationContext<SysMLTraits> context) const {
  const auto& rows = element->children();
  const auto kinds = rows.relationship_types();
  const auto element_kinds = rows.related_element_types();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (mask_admits(subtype_mask_of(Types::OwningMembership), kinds[i]) &&
        element_kinds[i] == Types::ConjugatedPortDefinition) {
      context.report(detail::args_at(*element), not_empty);
      return;
    }
  }
}

void ConjugatedPortDefinitionOriginalPortDefinition::operator()(
    node_type element, ValidationContext<SysMLTraits> context) const {
  const PortDefinition* owner = original_port_definition(*element);
  const PortConjugation* conjugator = owned_port_conjugator(*element);
  const PortDefinition* conjugated = conjugator != nullptr ? original_port_definition(*conjugator) : nullptr;
  if (owner != conjugated) context.report(detail::args_at(*element), not_owned_by_original);
}

void PortDefinitionOwnedUsagesNotComposite::operator()(node_type element,
                                                       ValidationContext<SysMLTraits> context) const {
  detail::check_nested_ports(*element, context, composite_usage);
}

void PortUsageNestedUsagesNotComposite::operator()(node_type element,
                                                   ValidationContext<SysMLTraits> context) const {
  detail::check_nested_ports(*element, context, composite_usage);
}

}  // namespace norvex::sysml

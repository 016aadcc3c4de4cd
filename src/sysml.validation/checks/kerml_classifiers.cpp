// The checks of the KerML rules on what kinds of classifiers may specialize each other, and on the ends
// and related elements of associations and connectors.

#include <boost/container/small_vector.hpp>
#include <string>
#include <utility>
#include <vector>

#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/generated/ranges.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/visitable.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/kerml_a_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml {
namespace {

using detail::KindMask;

// What a data type must not specialize: every class and association kind.
constexpr KindMask class_or_association_kinds{Types::Class,
                                              Types::Structure,
                                              Types::Behavior,
                                              Types::Function,
                                              Types::Metaclass,
                                              Types::Association,
                                              Types::AssociationStructure,
                                              Types::Predicate,
                                              Types::Interaction,
                                              Types::OccurrenceDefinition,
                                              Types::ItemDefinition,
                                              Types::PartDefinition,
                                              Types::PortDefinition,
                                              Types::ConjugatedPortDefinition,
                                              Types::ConnectionDefinition,
                                              Types::AllocationDefinition,
                                              Types::ConstraintDefinition,
                                              Types::RequirementDefinition,
                                              Types::ConcernDefinition,
                                              Types::ActionDefinition,
                                              Types::CalculationDefinition,
                                              Types::CaseDefinition,
                                              Types::AnalysisCaseDefinition,
                                              Types::VerificationCaseDefinition,
                                              Types::UseCaseDefinition,
                                              Types::ViewDefinition,
                                              Types::ViewpointDefinition,
                                              Types::RenderingDefinition,
                                              Types::InterfaceDefinition,
                                              Types::MetadataDefinition,
                                              Types::FlowDefinition,
                                              Types::StateDefinition};

constexpr KindMask association_kinds{Types::Association,          Types::AssociationStructure,
                                     Types::Interaction,          Types::ConnectionDefinition,
                                     Types::AllocationDefinition, Types::InterfaceDefinition,
                                     Types::FlowDefinition};

constexpr KindMask data_type_kinds{Types::DataType, Types::AttributeDefinition, Types::EnumerationDefinition};

constexpr KindMask data_type_or_association_kinds =
    association_kinds.with({Types::DataType, Types::AttributeDefinition, Types::EnumerationDefinition});

// What a structure must not specialize: every behavior kind.
constexpr KindMask behavior_kinds{Types::Behavior,
                                  Types::Function,
                                  Types::Predicate,
                                  Types::Interaction,
                                  Types::ConstraintDefinition,
                                  Types::RequirementDefinition,
                                  Types::ConcernDefinition,
                                  Types::ActionDefinition,
                                  Types::CalculationDefinition,
                                  Types::CaseDefinition,
                                  Types::AnalysisCaseDefinition,
                                  Types::VerificationCaseDefinition,
                                  Types::UseCaseDefinition,
                                  Types::ViewpointDefinition,
                                  Types::FlowDefinition,
                                  Types::StateDefinition};

}  // namespace

void DataTypeSpecialization::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const auto& type = static_cast<const Type&>(element.element());
  detail::check_library_specialization(type, context, class_or_association_kinds.c_str(), specializes_class);
}

void ClassSpecialization::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const auto& type = static_cast<const Type&>(element.element());
  if (association_kinds.admits(type.type_id())) {
    detail::check_library_specialization(type, context, data_type_kinds.c_str(), association_specializes);
  } else {
    detail::check_library_specialization(type, context, data_type_or_association_kinds.c_str(),
                                         classifier_specializes);
  }
}

void StructureSpecialization::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const auto& type = static_cast<const Type&>(element.element());
  detail::check_library_specialization(type, context, behavior_kinds.c_str(), specializes_behavior);
}

void AssociationBinarySpecialization::operator()(node_type element,
                                                 ValidationContext<SysMLTraits> context) const {
  detail::check_binary_link_specialization(static_cast<const Type&>(element.element()), context,
                                           more_than_two_ends);
}

void AssociationEndTypes::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const auto& association = static_cast<const Type&>(element.element());
  boost::container::small_vector<const Type*, 16> types;
  const Visitable<FeatureMembership, Feature, filters::IsEnd> ends{
      member_ranges::owned_end_feature(association)};
  ends.visit([&](const RelatedElement<FeatureMembership, Feature>& row) {
    const Feature& end = *row.element;
    types.clear();
    auto walk = end.heritage_stream_with({});
    while (auto typed = walk.next_type()) {
      if (typed->type != nullptr && std::ranges::find(types, typed->type) == types.end())
        types.push_back(typed->type);
    }
    if (types.size() == 1) return;
    std::span<const Type*> remaining;
    if (!types.empty()) {
      remaining = detail::most_specific_types(std::span<const Type*>(types.data(), types.size()));
      if (remaining.size() == 1) return;
    }
    DiagnosticArgs args = detail::args_on(end);
    args.related_information.reserve(remaining.size());
    for (const Type* type : remaining) {
      args.related_information.push_back(
          detail::note(*type, detail::name_segment(*type),
                       fmt::format(fmt::runtime(is_typed_by.text()), element_path(*type))));
    }
    context.report(std::move(args), exactly_one_type);
  });
}

void AssociationRelatedTypes::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  detail::check_related_types(static_cast<const Type&>(element.element()), context, two_related_elements);
}

void BindingConnectorIsBinary::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  if (is_binary(element.element())) return;
  detail::check_binary_specialization(static_cast<const Type&>(element.element()), context, not_binary,
                                      false);
}

void ConnectorBinarySpecialization::operator()(node_type element,
                                               ValidationContext<SysMLTraits> context) const {
  detail::check_binary_link_specialization(static_cast<const Type&>(element.element()), context,
                                           more_than_two_ends);
}

void ConnectorRelatedFeatures::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  detail::check_related_types(static_cast<const Type&>(element.element()), context, two_related_elements);
}

}  // namespace norvex::sysml

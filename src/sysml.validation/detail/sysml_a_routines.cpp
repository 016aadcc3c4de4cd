#include "sysml.validation/detail/sysml_a_routines.hpp"

#include <fmt/format.h>

#include <array>
#include <string>
#include <utility>

#include "sysml.model/flag_properties.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/action_accessors.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.model/visitable.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml::detail {
namespace {

// Calls `f(relationship, feature)` for each owned feature membership of the type (any visibility, implied
// ones included) whose member is a feature, in order.
template <class F>
void for_each_owned_feature(const Type& type, F&& f) {
  Visitable<FeatureMembership, Feature>(type.owned_feature())
      .visit(
          [&](const RelatedElement<FeatureMembership, Feature>& row) { f(*row.relationship, *row.element); });
}

// Parameters of every kind and objectives may be owned by a variation.
const MetaclassMask& exempt_memberships() {
  static const MetaclassMask mask({Types::ParameterMembership, Types::ObjectiveMembership});
  return mask;
}

const MetaclassMask& variation_candidates() {
  static const MetaclassMask mask({Types::Definition, Types::Usage});
  return mask;
}

// Features that compute: never judged as composite parts of an attribute.
const MetaclassMask& expression_like_features() {
  static const MetaclassMask mask({Types::Expression, Types::CalculationUsage, Types::ConstraintUsage});
  return mask;
}

const MetaclassMask& non_port_usages() {
  static const MetaclassMask mask({Types::Usage}, {Types::PortUsage});
  return mask;
}

// Listed one by one: SuccessionAsUsage and SuccessionFlowUsage lie below ConnectorAsUsage, not Succession.
const MetaclassMask& successions_and_transitions() {
  static const MetaclassMask mask({Types::Succession, Types::SuccessionFlow, Types::SuccessionAsUsage,
                                   Types::SuccessionFlowUsage, Types::TransitionUsage});
  return mask;
}

}  // namespace

MetaclassMask::MetaclassMask(std::initializer_list<Types> with_subtypes,
                             std::initializer_list<Types> except) {
  text_.fill('0');
  text_[metaclass_count] = '\0';
  for (Types kind : with_subtypes) {
    const char* subtypes = subtype_mask_of(kind);
    for (std::size_t i = 0; i < metaclass_count; ++i)
      if (subtypes[i] == '1') text_[i] = '1';
  }
  for (Types kind : except) text_[metaclass_count - 1 - static_cast<std::size_t>(kind)] = '0';
}

const MetaclassMask& occurrence_usage_kinds() {
  static const MetaclassMask mask({Types::OccurrenceUsage, Types::ConnectionUsage, Types::FlowUsage});
  return mask;
}

const MetaclassMask& action_usage_kinds() {
  static const MetaclassMask mask({Types::ActionUsage, Types::FlowUsage});
  return mask;
}

void check_variation_owned_feature_memberships(const Type& type, ValidationContext<SysMLTraits> context,
                                               const Message<0>& message) {
  if (!is_variation(type)) return;
  for_each_owned_feature(type, [&](const Element& membership, const Feature&) {
    if (!exempt_memberships().admits(membership.type_id())) context.report(args_at(membership), message);
  });
}

void check_variation_specializations(const Type& type, ValidationContext<SysMLTraits> context,
                                     const Message<0>& message) {
  if (!is_variation(type)) return;
  Visitable<Specialization, Type>(type.owned_specialization())
      .visit([&](const RelatedElement<Specialization, Type>& row) {
        if (variation_candidates().admits(row.element_type) && is_variation(*row.element))
          context.report(args_at(*row.relationship), message);
      });
}

void check_owned_features_non_composite(const Type& type, ValidationContext<SysMLTraits> context,
                                        const Message<0>& message) {
  for_each_owned_feature(type, [&](const Element&, const Feature& feature) {
    if (expression_like_features().admits(feature.type_id())) return;
    if (feature.is_composite()) context.report(args_at(feature), message);
  });
}

void check_nested_ports(const Type& type, ValidationContext<SysMLTraits> context, const Message<0>& message) {
  for_each_owned_feature(type, [&](const Element&, const Feature& feature) {
    if (non_port_usages().admits(feature.type_id()) && feature.is_composite())
      context.report(args_at(feature), message);
  });
}

void check_no_state_transitions(const Type& state, ValidationContext<SysMLTraits> context,
                                const Message<0>& message) {
  if (!is_parallel(state)) return;
  for_each_owned_feature(state, [&](const Element&, const Feature& feature) {
    if (successions_and_transitions().admits(feature.type_id())) context.report(args_at(feature), message);
  });
}

void check_state_subaction_kind(ValidationContext<SysMLTraits> context, const Element*& slot,
                                const Element& membership, std::string_view kind,
                                const SubactionKindMessages& messages) {
  if (slot == nullptr) {
    slot = &membership;
    return;
  }
  DiagnosticArgs args = args_at(membership);
  const BasicDocument& document = slot->document_ref();
  args.related_information.push_back(
      DiagnosticRelatedInformation{.uri = document.url(),
                                   .segment = DocumentSegment::from_node(*slot),
                                   .message = fmt::format(fmt::runtime(messages.note.text()), kind),
                                   .depth = 0,
                                   .document = &document});
  context.report(std::move(args), messages.diagnostic, kind);
}

void check_state_subaction_kinds(const Type& state, ValidationContext<SysMLTraits> context,
                                 const SubactionKindMessages& messages) {
  static constexpr std::array<std::string_view, 3> words{"entry", "do", "exit"};
  std::array<const Element*, 3> firsts{};
  const auto& rows = state.children();
  const auto kinds = rows.relationship_types();
  const auto relationships = rows.relationships();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != Types::StateSubactionMembership) continue;
    const auto& membership = static_cast<const StateSubactionMembership&>(*relationships[i]);
    std::size_t kind = static_cast<std::size_t>(state_subaction_kind(membership));
    // The two bits may hold 3, which names no kind: counted with the entries.
    if (kind >= words.size()) kind = 0;
    check_state_subaction_kind(context, firsts[kind], membership, words[kind], messages);
  }
}

}  // namespace norvex::sysml::detail

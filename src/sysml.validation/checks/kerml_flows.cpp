// The checks of the KerML flow, feature value, element filter and annotation rules.

#include <algorithm>
#include <array>
#include <boost/container/small_vector.hpp>
#include <string>
#include <vector>

#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.stdlib/cached.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/kerml_b_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml {
namespace {

using detail::args_on;
using detail::at_field;
using detail::note_on_node;

// The twin of `check_at_most_one` over the related elements: among the rows whose element the mask
// admits, the first (unless given) is kept and every later element is reported at itself with a note at
// the first.
void check_at_most_one_member(const GenericRelatedElements& rows, const char* element_mask,
                              const detail::AtMostOneReport& report, const Element* first) {
  const auto kinds = rows.related_element_types();
  const auto elements = rows.related_elements();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (elements[i] == nullptr || !mask_admits(element_mask, kinds[i])) continue;
    const Element& element = *elements[i];
    if (first == nullptr) {
      first = &element;
      continue;
    }
    if (first == &element) continue;
    DiagnosticArgs args = args_on(element);
    args.related_information.push_back(note_on_node(
        *first, detail::note_text(detail::messages::check_at_most_one::first_declared_here, report.noun)));
    report.context.report(std::move(args), report.message);
  }
}

}  // namespace

void FlowPayloadFeature::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const Feature* slot = payload_feature(*element);
  const Element* first = slot != nullptr && slot->type_id() == Types::PayloadFeature ? slot : nullptr;
  check_at_most_one_member(element->children(), subtype_mask_of(Types::PayloadFeature),
                           {context, at_most_one_payload, "payload"}, first);
}

void FlowEndNestedFeature::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const auto first = detail::check_at_most_one(element->children(), subtype_mask_of(Types::FeatureMembership),
                                               {context, single_nested_feature, "nested feature"});
  if (!first.has_value()) context.report(args_on(*element), single_nested_feature);
}

void FlowEndOwningType::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  static const char* flows = detail::intern_union_mask(
      std::array{Types::Flow, Types::SuccessionFlow, Types::FlowUsage, Types::SuccessionFlowUsage});
  // The owning type, past the membership that holds the end.
  const auto owner = element->owner();
  if (!owner.has_value() || mask_admits(flows, owner->type_id())) return;
  context.report(args_on(*element), invalid_owner);
}

void FeatureValueOverriding::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const FeatureValue& value = *element;
  const Feature* feature = feature_with_value(value);
  if (feature == nullptr) return;

  // The features that the feature redefines, directly or through the features they redefine, each once.
  boost::container::small_vector<const Feature*, 32> redefined;
  const auto add_redefined = [&](const Feature& redefining) {
    const auto& heritage = redefining.heritage_container();
    const auto kinds = heritage.relationship_types();
    const auto generals = heritage.related_elements();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      if (kinds[i] != Types::Redefinition || generals[i] == nullptr) continue;
      const auto* target = generals[i]->try_cast<Feature>();
      if (target != nullptr && std::ranges::find(redefined, target) == redefined.end())
        redefined.push_back(target);
    }
  };
  add_redefined(*feature);
  std::vector<DiagnosticRelatedInformation> notes;
  for (std::size_t i = 0; i < redefined.size(); ++i) {
    const Feature& next = *redefined[i];
    add_redefined(next);
    const Relationship* bound = next.feature_value_member();
    if (bound == nullptr || bound->type_id() != Types::FeatureValue) continue;
    if (is_default(static_cast<const FeatureValue&>(*bound))) continue;
    notes.push_back(note_on_node(*bound, std::string(redefined_value_here.text())));
  }
  if (!notes.empty()) {
    DiagnosticArgs args = args_on(value);
    args.related_information = std::move(notes);
    context.report(std::move(args), cannot_override);
  }

  if (is_initial(value) && !feature->is_variable()) {
    DiagnosticArgs args = at_field(value, "isInitial");
    args.code = is_initial_code();
    context.report(std::move(args), non_variable_initialized);
  }
}

void ElementFilterMembershipConditionIsBoolean::operator()(node_type element,
                                                           ValidationContext<SysMLTraits> context) const {
  static constexpr std::array<std::string_view, 2> boolean_path{"ScalarValues", "Boolean"};
  const Expression* condition = element->condition();
  if (condition != nullptr) {
    const ResultTyping typing = condition->cached_result_type();
    if (typing.guard) return;
    const stdlib::Cached* cache = detail::library_cache(context);
    const Element* boolean = cache != nullptr ? cache->boolean().get() : nullptr;
    if (typing.type != nullptr && detail::specializes_library(*typing.type, boolean, boolean_path)) return;
  }
  context.report(args_on(condition != nullptr ? static_cast<const Element&>(*condition) : *element),
                 not_boolean);
}

void ElementFilterMembershipConditionIsModelLevelEvaluable::operator()(
    node_type element, ValidationContext<SysMLTraits> context) const {
  const Expression* condition = element->condition();
  if (condition != nullptr && condition->is_model_level_evaluable()) return;
  context.report(args_on(condition != nullptr ? static_cast<const Element&>(*condition) : *element),
                 not_evaluable);
}

void AnnotationAnnotatingElement::operator()(node_type element,
                                             ValidationContext<SysMLTraits> context) const {
  if (element->owned_annotating_element() != nullptr || element->owning_annotating_element() != nullptr)
    return;
  context.report(at_field(*element, "target"), own_or_owned);
}

}  // namespace norvex::sysml

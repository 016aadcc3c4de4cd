// The checks of the view, flow, quantity, portion and typing rules: the owners of exposes and view
// renderings, the number of view renderings, the ends of a flow definition, the unit of a quantity
// expression, the owner of a portion occurrence, and typings by features.

#include <fmt/format.h>

#include <array>
#include <memory_resource>
#include <string_view>
#include <utility>
#include <vector>

#include "sysml.model/element_paths.hpp"
#include "sysml.model/flag_properties.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/member_range.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.stdlib/cached.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/sysml_b_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml {
namespace {

using detail::element_args;

void check_only_one_rendering(const Namespace& view, ValidationContext<SysMLTraits> context,
                              const Message<0>& message) {
  static const detail::MetaclassSet rendering =
      detail::MetaclassSet::exactly({Types::ViewRenderingMembership});
  detail::check_at_most_one(view.children(), rendering.mask(), {context, message, "view rendering"});
}

// Calls `f` with each owned end feature of the type, in order.
template <class F>
void for_each_owned_end(const Type& type, F&& f) {
  auto take = [&f](const RelatedElement<FeatureMembership, Feature>& value) {
    if (value.element->is_end()) f(*value.element);
  };
  auto visitor = wrap_related_visitor<FeatureMembership, Feature>(take);
  visit_member_range(type, member_selector(MemberGroup::owned_c), true, visitor);
}

}  // namespace

void ExposeOwningNamespace::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  static const detail::MetaclassSet views = detail::MetaclassSet::exactly({Types::ViewUsage});
  detail::check_owning_type(element.element(), context, views.mask(), invalid_owner);
}

void ViewDefinitionOnlyOneViewRendering::operator()(node_type element,
                                                    ValidationContext<SysMLTraits> context) const {
  check_only_one_rendering(*element, context, at_most_one);
}

void ViewRenderingMembershipOwningType::operator()(node_type element,
                                                   ValidationContext<SysMLTraits> context) const {
  // Only an owning type is examined: a rendering owned by a package or by nothing is not reported here.
  const Element* owner = element->parent_element();
  if (owner == nullptr || !owner->is(Types::Type)) return;
  if (owner->type_id() == Types::ViewUsage || owner->type_id() == Types::ViewDefinition) return;
  context.report(element_args(*element), invalid_owner);
}

void ViewUsageOnlyOneViewRendering::operator()(node_type element,
                                               ValidationContext<SysMLTraits> context) const {
  check_only_one_rendering(*element, context, at_most_one);
}

void FlowDefinitionConnectionEnds::operator()(node_type element,
                                              ValidationContext<SysMLTraits> context) const {
  std::pmr::vector<const Feature*> ends(std::pmr::get_default_resource());
  for_each_owned_end(*element, [&ends](const Feature& end) { ends.push_back(&end); });
  // The j-th end of a general type takes position j: it is added only past the ends already collected.
  HeritageStream walk = heritage_stream_with(*element, HeritageOptions{1, 1, 1});
  while (auto entry = walk.pop()) {
    if (entry->general == nullptr) continue;
    std::size_t position = 0;
    for_each_owned_end(*entry->general, [&](const Feature& end) {
      if (ends.size() <= position) ends.push_back(&end);
      ++position;
    });
  }
  if (ends.size() <= 2) return;
  DiagnosticArgs args = element_args(*element);
  args.related_information.reserve(ends.size() - 2);
  for (std::size_t i = 2; i < ends.size(); ++i) {
    const Feature& end = *ends[i];
    const bool owned = end.owner().get() == element.get();
    args.related_information.push_back(
        detail::note_in(end, DocumentSegment::from_node(end),
                        fmt::format(fmt::runtime(extraneous_end.text()), owned ? "owned" : "inherited")));
  }
  context.report(std::move(args), at_most_two);
}

void QuantityOperatorExpression::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  if (element->operator_kind() != Operator::Quantity) return;
  const Expression* unit = detail::input_argument_at(*element, 1);
  if (unit == nullptr) return;
  const ResultTyping result = unit->cached_result_type();
  if (!result) return;
  static constexpr std::array<std::string_view, 2> path{"MeasurementReferences",
                                                        "TensorMeasurementReference"};
  const stdlib::Cached* cache = context.data().cache;
  const Type* library = cache != nullptr ? cache->tensor_measurement_reference().get() : nullptr;
  std::optional<bool> memo;
  if (detail::specializes_library_type(memo, *result.type, library, path)) return;
  DiagnosticArgs args = element_args(*element);
  args.related_information.push_back(
      detail::note_in(*element, DocumentSegment::from_node(*unit),
                      fmt::format(fmt::runtime(does_not_conform.text()), element_path(*result.type))));
  context.report(std::move(args), expected_unit);
}

void OccurrenceUsagePortionKind::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  if (!portion_kind(element.element()).has_value()) return;
  static const detail::MetaclassSet occurrences = detail::MetaclassSet::with_subtypes(
      {Types::OccurrenceDefinition, Types::OccurrenceUsage, Types::ConnectionUsage, Types::FlowUsage});
  const Type* owner = element.element().cast<Feature>().owning_type();
  if (owner != nullptr && occurrences.admits(owner->type_id())) return;
  DiagnosticArgs args;
  args.segment = NodeFieldSegmentSource{element.get(), "portionKind", 0};
  context.report(std::move(args), invalid_owner);
}

void UsageFeatureTyping::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  if (element->is_implied()) return;
  const Element* type = element->target_element();
  // An unresolved type was reported by linking already.
  if (type == nullptr || is_placeholder(*type) || type->is(Types::Classifier)) return;
  // The features of operator expressions may be typed by features.
  static const detail::MetaclassSet operators =
      detail::MetaclassSet::with_subtypes({Types::OperatorExpression});
  const Element* typed = element->parent_element();
  const auto* feature = typed != nullptr ? typed->try_cast<Feature>() : nullptr;
  if (feature != nullptr) {
    const Type* owner = feature->owning_type();
    if (owner != nullptr && operators.admits(owner->type_id())) return;
  }
  DiagnosticArgs args;
  args.segment = NodeFieldSegmentSource{element.get(), "target", 0};
  args.severity = DiagnosticSeverity::warning;
  context.report(std::move(args), typed_by_feature);
}

}  // namespace norvex::sysml

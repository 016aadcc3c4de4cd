// The checks of the KerML rules on features: chainings, the domain of multiplicities, owned reference
// subsettings, and the conformance of redefinitions and subsettings.

#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/generated/ranges.hpp"
#include "sysml.model/types/referent_members.hpp"
#include "sysml.model/visitable.hpp"
#include "sysml.model/walks/featuring_types.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/kerml_a_routines.hpp"
#include "sysml.validation/detail/kerml_b_routines.hpp"
#include "sysml.validation/generated/rules.hpp"
#include "sysml.validation/validate_ignored.hpp"

namespace norvex::sysml {
namespace {

using detail::args_on;
using detail::name_segment;
using detail::note;

std::string_view direction_name(std::optional<FeatureDirectionKind> direction) {
  return direction.has_value() ? direction_keyword(*direction) : "none";
}

DocumentSegment field_segment(const Element& element, std::string_view field) {
  return DocumentSegment::from_node_field(element, field, 0);
}

bool owned_by_connector(const Feature& feature) {
  const Type* owner = feature.owning_type();
  return owner != nullptr && detail::connector_kinds.admits(owner->type_id());
}

bool owned_by_flow_end(const Feature& feature) {
  const Type* owner = feature.owning_type();
  return owner != nullptr && owner->type_id() == Types::FlowEnd;
}

bool has_owned_features(const Type& type) {
  return !Visitable<Relationship, Feature>(type.owned_feature()).empty();
}

constexpr std::array<std::string_view, 2> anything_path{"Base", "Anything"};

// Whether `target` is reachable as a featuring type from the subsetting feature: some featuring type,
// of it or transitively of featuring types that are features, specializes `target` (or, for features
// without features of their own, redefines what it redefines).
bool accessible_from(const Feature& subsetting, const Type& target) {
  const auto* target_feature = target.try_cast<Feature>();
  const bool target_is_leaf = target_feature != nullptr && !has_owned_features(target);
  std::optional<detail::RedefinedFeatures> target_redefines;
  boost::container::small_vector<const Feature*, 32> stack{&subsetting};
  boost::unordered_flat_set<const Feature*> pushed{&subsetting};
  while (!stack.empty()) {
    const Feature* feature = stack.back();
    stack.pop_back();
    auto featuring = featuring_types_stream(*feature, {});
    while (auto next = featuring.next()) {
      const Type* type = next->type;
      if (type == nullptr) continue;
      if (type->conforms(target)) return true;
      const auto* type_feature = type->try_cast<Feature>();
      if (target_is_leaf && type_feature != nullptr && !has_owned_features(*type_feature)) {
        if (!target_redefines) target_redefines = detail::collect_redefined_features(*target_feature);
        const auto redefines = detail::collect_redefined_features(*type_feature);
        for (const Feature* f : redefines) {
          if (std::ranges::find(*target_redefines, f) != target_redefines->end()) return true;
        }
      }
      if (type_feature != nullptr && pushed.insert(type_feature).second) stack.push_back(type_feature);
    }
  }
  return false;
}

FeatureDirectionKind reversed(FeatureDirectionKind direction) {
  switch (direction) {
    case FeatureDirectionKind::in:
      return FeatureDirectionKind::out;
    case FeatureDirectionKind::out:
      return FeatureDirectionKind::in;
    default:
      return direction;
  }
}

// Whether a flow end that references `referenced` delegates through a port of the type that owns the flow:
// the reference (every feature of its chain) is a port whose first feature belongs to that type and is no
// end of it (the ends of a connection or interface are the ports it joins, seen from outside). Seen from
// inside that type, what the port takes in is handed on to its insides and what it gives out comes from
// them, so the port's directions are reversed there.
bool delegates_through_own_port(const Feature& flow_end, const Feature& referenced) {
  const Type* owner = flow_end.owning_type();
  const auto* flow = owner != nullptr ? owner->try_cast<Feature>() : nullptr;
  const Type* context = flow != nullptr ? flow->owning_type() : nullptr;
  if (context == nullptr) return false;
  const Feature* first = &referenced;
  bool chained = false;
  bool all_ports = true;
  owned_feature_chainings(referenced).visit([&](const RelatedElement<FeatureChaining, Feature>& row) {
    if (!chained) first = row.element;
    chained = true;
    all_ports = all_ports && row.element->is(Types::PortUsage);
  });
  if (!first->is(Types::PortUsage) || first->is_end() || (chained && !all_ports)) return false;
  const Type* port_owner = first->owning_type();
  return port_owner != nullptr && context->specializes(*port_owner);
}

}  // namespace

void FeatureChainingFeatureConformance::operator()(node_type element,
                                                   ValidationContext<SysMLTraits> context) const {
  std::optional<RelatedElement<FeatureChaining, Feature>> previous;
  owned_feature_chainings(*element).visit([&](const RelatedElement<FeatureChaining, Feature>& row) {
    if (previous)
      detail::check_previous_chained_feature(*previous->relationship, *previous->element, context,
                                             *row.relationship, *row.element, not_featured);
    previous = row;
  });
}

void FeatureChainingFeatureNotOne::operator()(node_type element,
                                              ValidationContext<SysMLTraits> context) const {
  detail::NotOneRelationship state;
  owned_feature_chainings(*element).visit(
      [&](const RelatedElement<FeatureChaining, Feature>& row) { state(*row.relationship); });
  detail::report_not_one(state, context, only_one);
}

void FeatureChainingFeaturesNotSelf::operator()(node_type element,
                                                ValidationContext<SysMLTraits> context) const {
  owned_feature_chainings(*element).visit([&](const RelatedElement<FeatureChaining, Feature>& row) {
    if (row.element == element.get()) context.report(args_on(*row.relationship), chains_itself);
  });
}

void FeatureMultiplicityDomain::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const Element* found = element->multiplicity();
  const auto* multiplicity = found != nullptr ? found->try_cast<Feature>() : nullptr;
  if (multiplicity == nullptr) return;
  if (multiplicity->is_implied_included()) {
    const auto& rows = multiplicity->type_relationships_container();
    const auto kinds = rows.relationship_types();
    const auto relationships = rows.relationships();
    const Relationship* featuring = nullptr;
    for (std::size_t i = 0; i < kinds.size() && featuring == nullptr; ++i) {
      if (kinds[i] == Types::TypeFeaturing) featuring = static_cast<const Relationship*>(relationships[i]);
    }
    if (featuring == nullptr || featuring->is_implied()) return;
  }
  const Feature* owner = element.get();
  // A value expression's multiplicity is compared with the feature that the expression is the value of.
  if (auto relationship = element->owning_relationship();
      relationship && relationship->is(Types::FeatureValue)) {
    const Element* valued = relationship->owning_related_element();
    if (const auto* feature = valued != nullptr ? valued->try_cast<Feature>() : nullptr) owner = feature;
  }
  if (!detail::compare_featuring_types(false, *owner, *multiplicity).equal)
    context.report(args_on(*multiplicity), featuring_types);
}

void FeatureOwnedReferenceSubsetting::operator()(node_type element,
                                                 ValidationContext<SysMLTraits> context) const {
  detail::check_at_most_one_heritage(*element, context, Types::ReferenceSubsetting, "reference subsetting");
}

void RedefinitionConformance::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const Feature* redefined = element->redefined_feature();
  const Feature* redefining = element->redefining_feature();
  if (redefined == nullptr || redefining == nullptr) return;
  const auto redefining_direction = redefining->direction();

  auto check_direction = [&](const Type& type, bool from_inside) {
    auto expected = type.direction_of(*redefined);
    if (!expected.has_value()) return;
    if (from_inside) expected = reversed(*expected);
    if (*expected == FeatureDirectionKind::inout ? redefining_direction.has_value()
                                                 : redefining_direction == expected)
      return;
    DiagnosticArgs args = args_on(*element);
    args.related_information.push_back(
        note(*redefining, field_segment(*redefining, "direction"),
             fmt::format(fmt::runtime(direction_of.text()), direction_name(redefining_direction),
                         direction_name(expected))));
    args.related_information.push_back(note(*redefined, field_segment(*redefined, "direction"),
                                            std::string(redefined_direction_here.text())));
    context.report(std::move(args), incompatible_direction);
  };

  const Type* owner = redefining->owning_type();
  if (owner != nullptr && owner->type_id() == Types::FlowEnd) {
    if (const Relationship* reference = static_cast<const Feature*>(owner)->owned_reference_subsetting()) {
      // The flow end's reference may name something other than a feature in a malformed model file.
      const Element* referenced = reference->target_element();
      const auto* feature = referenced != nullptr ? referenced->try_cast<Feature>() : nullptr;
      if (feature != nullptr)
        check_direction(*feature->feature_target(),
                        delegates_through_own_port(static_cast<const Feature&>(*owner), *feature));
      return;
    }
  }
  if (redefining->is_variable()) {
    if (owner != nullptr) check_direction(*owner, false);
  } else {
    auto featuring = featuring_types_stream(*redefining, {});
    while (auto next = featuring.next()) {
      if (next->type != nullptr) check_direction(*next->type, false);
    }
  }

  if (!redefined->is_end() || redefining->is_end()) return;
  DiagnosticArgs args = args_on(*element);
  args.code = end_conformance_code();
  if (redefined->is_end_explicitly()) {
    args.related_information.push_back(
        note(*redefined, field_segment(*redefined, "isEnd"), std::string(declared_end_here.text())));
  } else {
    args.related_information.push_back(
        note(*redefined, name_segment(*redefined), std::string(implicitly_end.text())));
  }
  context.report(std::move(args), must_be_end);
}

void RedefinitionFeaturingTypes::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const Feature* redefined = element->redefined_feature();
  if (redefined == nullptr || redefined->parent_element() == element.get()) return;
  const Feature* redefining = element->redefining_feature();
  if (redefining == nullptr) return;
  const auto comparison = detail::compare_featuring_types(true, *redefining, *redefined);
  if (comparison.first_size != 0 && !comparison.equal) return;
  DiagnosticArgs args;
  args.segment = NodeFieldSegmentSource{element.get(), "target", 0};
  args.related_information.push_back(
      note(*redefined, name_segment(*redefined), std::string(redefined_declared_here.text())));
  context.report(std::move(args), comparison.first_size == 0 ? package_level : same_featuring_types);
}

void SubsettingFeaturingTypes::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  if (element->is_implied() && element->is_ignored() && !validate_ignored()) return;
  const Feature* subsetted = element->subsetted_feature();
  const Feature* subsetting = element->subsetting_feature();
  if (subsetted == nullptr || subsetting == nullptr) return;
  if (owned_by_connector(*subsetted) || owned_by_connector(*subsetting)) return;
  if (const Element* value = subsetting->feature_value_expression()) {
    if (const auto* expression = value->try_cast<Expression>();
        expression != nullptr && referent(*expression) == subsetted)
      return;
  }

  auto featuring = featuring_types_stream(*subsetted, {});
  while (auto next = featuring.next()) {
    const Type* type = next->type;
    if (type == nullptr || type->matches_qualified_name(std::span(anything_path))) continue;
    if (accessible_from(*subsetting, *type)) continue;

    DiagnosticArgs args;
    args.segment = NodeFieldSegmentSource{element.get(), "target", 0};
    args.severity = owned_by_flow_end(*subsetting) ? DiagnosticSeverity::error : DiagnosticSeverity::warning;
    auto& notes = args.related_information;
    notes.push_back(note(*subsetted, name_segment(*subsetted), std::string(subsetted_declared_here.text())));
    auto subsetted_featuring = featuring_types_stream(*subsetted, {});
    while (auto t = subsetted_featuring.next()) {
      if (t->type == nullptr) continue;
      notes.push_back(note(*t->type, name_segment(*t->type),
                           fmt::format(fmt::runtime(subsetted_featured_by.text()), element_path(*t->type)),
                           1));
    }
    notes.push_back(
        note(*subsetting, name_segment(*subsetting), std::string(because_featuring_types.text())));
    auto subsetting_featuring = featuring_types_stream(*subsetting, {});
    while (auto t = subsetting_featuring.next()) {
      if (t->type == nullptr) continue;
      notes.push_back(note(*t->type, name_segment(*t->type),
                           fmt::format(fmt::runtime(subsetting_featured_by.text()), element_path(*t->type)),
                           1));
    }
    context.report(std::move(args), not_accessible);
    return;
  }
}

void SubsettingConformance::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const Feature* subsetted = element->subsetted_feature();
  const Feature* subsetting = element->subsetting_feature();
  if (subsetted == nullptr || subsetting == nullptr) return;
  if (subsetted->is_unique() && !subsetting->is_unique()) {
    DiagnosticArgs args = args_on(*element);
    args.related_information.push_back(note(*subsetting, field_segment(*subsetting, "isNonunique"),
                                            std::string(declared_nonunique_here.text())));
    args.related_information.push_back(
        note(*subsetted, name_segment(*subsetted), std::string(subsetted_declared_here.text())));
    context.report(std::move(args), nonunique);
  }
  if (subsetted->is_constant() && subsetting->is_variable() && !subsetting->is_constant()) {
    DiagnosticArgs args = args_on(*element);
    args.code = constant_conformance_code();
    if (subsetted->is_constant_explicitly()) {
      args.related_information.push_back(note(*subsetted, field_segment(*subsetted, "isConstant"),
                                              std::string(declared_constant_here.text())));
    } else {
      args.related_information.push_back(
          note(*subsetted, name_segment(*subsetted), std::string(implicitly_constant.text())));
    }
    context.report(std::move(args), must_be_constant);
  }
}

}  // namespace norvex::sysml

// The checks of the KerML conformance rules: value and bound types, cross subsettings and cross
// features, feature modifiers, and the library supertypes of conjugated types.

#include <array>
#include <string>
#include <vector>

#include "sysml.model/element_paths.hpp"
#include "sysml.model/flag_properties.hpp"
#include "sysml.model/multiplicity_bounds.hpp"
#include "sysml.model/type_flags.hpp"
#include "sysml.model/types/expression_accessors.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.model/visitable.hpp"
#include "sysml.stdlib/cached.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/kerml_b_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml {
namespace {

using detail::args_on;
using detail::at_field;
using detail::note_on;
using detail::note_on_node;

// The end features of a type, counted up to three, with the first that is not `excluded`.
struct EndFeatures {
  std::size_t count = 0;
  const Feature* first_other = nullptr;
};

EndFeatures end_features(const Type& type, const Feature& excluded) {
  EndFeatures ends;
  Visitable<FeatureMembership, Feature>(type.feature_membership())
      .visit([&](const RelatedElement<FeatureMembership, Feature>& pair) {
        if (!pair.element->is_end()) return VisitAction::Continue;
        if (++ends.count > 2) return VisitAction::Stop;
        if (ends.first_other == nullptr && pair.element != &excluded) ends.first_other = pair.element;
        return VisitAction::Continue;
      });
  return ends;
}

// Where the cross-feature diagnostics of a feature point: the target of its explicit cross subsetting,
// else its owned cross feature, else the feature.
SegmentSource cross_feature_segment(const Feature& feature) {
  const Relationship* subsetting = feature.owned_cross_subsetting();
  if (subsetting != nullptr && !subsetting->is_implied())
    return NodeFieldSegmentSource{subsetting, "target", 0};
  if (const Feature* owned = owned_cross_feature(feature)) return NodeSegmentSource{owned};
  return NodeSegmentSource{&feature};
}

void collect_feature_types(const Feature& feature, detail::TypeSet& set) {
  detail::for_each_feature_type(feature, [&](const Type& type) { set.insert(&type); });
}

// Removes each member that another member specializes; of two types that specialize each other one stays.
void retain_most_specific(detail::TypeSet& set) {
  std::vector<const Type*> members(set.begin(), set.end());
  for (const Type* member : members) {
    for (const Type* other : set) {
      if (other != member && other->specializes(*member)) {
        set.erase(member);
        break;
      }
    }
  }
}

bool equal_sets(const detail::TypeSet& a, const detail::TypeSet& b) {
  return a.size() == b.size() && std::ranges::all_of(a, [&](const Type* type) { return b.contains(type); });
}

bool all_implied(const Type& type) {
  const auto relationships = type.heritage_container().relationships();
  return std::ranges::all_of(
      relationships, [](const Element* r) { return static_cast<const Relationship*>(r)->is_implied(); });
}

// A note "`{}` here" at a modifier's field of the feature.
DiagnosticRelatedInformation modifier_note(const Feature& feature, std::string_view field,
                                           std::string_view word) {
  return note_on(feature, DocumentSegment::from_node_field(feature, field, 0),
                 detail::note_text(FeatureConformance::modifier_here, word));
}

std::string_view portion_field(const Feature& feature) {
  return feature.is(Types::Usage) ? "portionKind" : "isPortion";
}

}  // namespace

void MultiplicityRangeBoundResultTypes::operator()(node_type element,
                                                   ValidationContext<SysMLTraits> context) const {
  const MultiplicityRange& range = *element;
  const auto [lower, upper] = multiplicity_bounds(range);
  if (upper == nullptr) return;
  const stdlib::Cached* cache = detail::library_cache(context);
  const Type* expected = nullptr;
  if (cache != nullptr) expected = natural_bounds ? cache->natural().get() : cache->integer().get();
  if (expected != nullptr) {
    if (lower != nullptr) {
      const auto& message = natural_bounds ? lower_natural : lower_integer;
      detail::check_value_conformance(NodeSegmentSource{lower}, *expected, *lower,
                                      {context, range, message.format(), true});
    }
    const auto& message = natural_bounds ? upper_natural : upper_integer;
    detail::check_value_conformance(NodeSegmentSource{upper}, *expected, *upper,
                                    {context, range, message.format(), true});
  }

  if (!range.has_cached_bounds()) return;
  const std::int64_t low = range.cached_lower_bound();
  const std::optional<std::int64_t> end = range.cached_upper_bound();
  if (low >= 0 && (!end.has_value() || *end - 1 >= 0)) return;
  // Evaluated bounds without their expression come only from a hand-built model; there is no place
  // to report at.
  const Expression* bounds = bounds_expression(range);
  if (bounds == nullptr) return;
  DiagnosticArgs args = args_on(*bounds);
  args.code = bounds_code();
  context.report(std::move(args), negative, MultiplicityBounds(low, end).to_string());
}

void TypeChecker::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const FeatureValue& value = *element;
  const Expression* expression = value_of(value);
  const Feature* feature = feature_with_value(value);
  if (expression == nullptr || feature == nullptr) return;
  detail::check_value_conformance(NodeFieldSegmentSource{&value, "target", 0}, *feature, *expression,
                                  {context, value, does_not_conform.format(), false});
}

void CrossSubsettingChain::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const CrossSubsetting& subsetting = *element;
  const Feature* crossing = crossing_feature(subsetting);
  const Feature* crossed = crossed_feature(subsetting);
  if (crossing == nullptr || crossed == nullptr) return;
  const Type* owner = crossing->owning_type();
  EndFeatures ends;
  if (owner != nullptr) ends = end_features(*owner, *crossing);

  if (crossing->is_end() && owner != nullptr) {
    const auto& chain = crossed->type_relationships_container();
    const auto chainings = std::ranges::count(chain.relationship_types(), Types::FeatureChaining);
    if (chainings != 2) {
      context.report(args_on(subsetting), exactly_two);
    } else if (ends.count == 2) {
      const auto first = first_feature_chaining(chain);
      if (first.has_value() && first->element != ends.first_other) {
        if (crossed->parent_element() != &subsetting) {
          DiagnosticArgs args = args_on(subsetting);
          args.related_information.push_back(note_on(
              *first->relationship, DocumentSegment::from_node_field(*first->relationship, "target", 0),
              std::string(first_chaining_here.text())));
          context.report(std::move(args), opposite_end);
        } else {
          context.report(args_on(*first->relationship), opposite_end);
        }
      }
    }
  }

  if (crossing->is_end() && owner != nullptr && ends.count >= 2) return;
  DiagnosticArgs args = args_on(subsetting);
  args.code = crossing_feature_code();
  context.report(std::move(args), end_feature_owner);
}

void CrossFeatureSemantics::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const Feature& feature = *element;
  detail::check_at_most_one_heritage(feature, context, Types::CrossSubsetting, "cross subsetting",
                                     owned_cross_subsetting_code());

  if (feature.is_end()) {
    const Element* multiplicity = feature.multiplicity();
    const auto* range = multiplicity != nullptr ? multiplicity->try_cast<MultiplicityRange>() : nullptr;
    if (range != nullptr && range->has_cached_bounds()) {
      const MultiplicityBounds bounds(range->cached_lower_bound(), range->cached_upper_bound());
      const Expression* expression = bounds_expression(*range);
      if (bounds != MultiplicityBounds(1, 2) && expression != nullptr) {
        DiagnosticArgs args = args_on(*expression);
        args.code = end_multiplicity_code();
        context.report(std::move(args), end_multiplicity, bounds.to_string());
      }
    }
  }

  const Feature* cross = feature.cross_feature();
  if (cross == nullptr) return;
  const Feature* owned_cross = owned_cross_feature(feature);

  if (cross != owned_cross) {
    std::vector<DiagnosticRelatedInformation> notes;
    const auto& heritage = feature.heritage_container();
    for (std::size_t i = 0; i < heritage.size(); ++i) {
      if (heritage.relationship_types()[i] != Types::Redefinition) continue;
      const Element* target = heritage.related_elements()[i];
      const auto* redefined = target != nullptr ? target->try_cast<Feature>() : nullptr;
      if (redefined == nullptr) continue;
      const Feature* redefined_cross = redefined->cross_feature();
      if (redefined_cross == nullptr || cross->specializes(*redefined_cross)) continue;
      notes.push_back(
          note_on_node(*redefined_cross,
                       detail::note_text(does_not_conform, static_cast<const Element&>(*redefined_cross))));
      const auto& relationship = static_cast<const Relationship&>(*heritage.relationships()[i]);
      const Element& redefined_element = *redefined;
      if (!relationship.is_implied()) {
        notes.push_back(note_on(relationship, DocumentSegment::from_node_field(relationship, "target", 0),
                                detail::note_text(redefined_here, redefined_element), 1));
      } else {
        notes.push_back(note_on(*redefined, detail::name_segment(*redefined),
                                detail::note_text(implicitly_redefined, redefined_element), 1));
      }
    }
    if (!notes.empty()) {
      DiagnosticArgs args;
      args.segment = cross_feature_segment(feature);
      args.related_information = std::move(notes);
      context.report(std::move(args), must_specialize);
    }
  }

  if (!(cross == owned_cross && all_implied(*cross))) {
    auto sets = detail::type_scratch_sets();
    collect_feature_types(feature, sets.first);
    collect_feature_types(*cross, sets.second);
    bool equal = equal_sets(sets.first, sets.second);
    if (!equal) {
      retain_most_specific(sets.first);
      retain_most_specific(sets.second);
      equal = equal_sets(sets.first, sets.second);
    }
    sets.first.clear();
    sets.second.clear();
    if (!equal) {
      DiagnosticArgs args;
      args.segment = cross_feature_segment(feature);
      args.code = cross_feature_type_code();
      context.report(std::move(args), same_types);
    }
  }

  if (!feature.is_end() || owned_cross == nullptr || cross == owned_cross) return;
  const Relationship* crossing = feature.owned_cross_subsetting();
  if (crossing == nullptr) return;
  DiagnosticArgs args = args_on(*crossing);
  args.code = crossing_specialization_code();
  args.related_information.push_back(
      note_on_node(*owned_cross, std::string(owned_cross_feature_here.text())));
  context.report(std::move(args), must_cross_owned);
}

void FeatureConformance::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const Feature& feature = *element;
  const bool usage = feature.is(Types::Usage);
  if (feature.is_constant() && !feature.is_variable())
    context.report(at_field(feature, "isConstant"), constant_not_variable);

  if (feature.is_end() && feature.direction().has_value()) {
    DiagnosticArgs args = at_field(feature, "isEnd");
    args.code = end_no_direction_code();
    context.report(std::move(args), end_direction);
  }

  if (feature.is_end() &&
      (feature.is_derived() || is_abstract(feature) || feature.is_composite() || feature.is_portion())) {
    DiagnosticArgs args;
    args.segment = detail::name_segment(feature);
    args.code = end_modifiers_code();
    if (feature.is_derived())
      args.related_information.push_back(modifier_note(feature, "isDerived", "derived"));
    if (is_abstract_explicitly(feature))
      args.related_information.push_back(modifier_note(feature, "isAbstract", "abstract"));
    if (usage && is_variation(feature))
      args.related_information.push_back(modifier_note(feature, "isVariation", "variation"));
    if (feature.is_composite())
      args.related_information.push_back(modifier_note(feature, "isComposite", "composite"));
    if (feature.is_portion())
      args.related_information.push_back(modifier_note(feature, portion_field(feature), "portion"));
    context.report(std::move(args), end_modifiers);
  }

  if (feature.is_variable() && !usage) {
    static constexpr std::array<std::string_view, 2> occurrence_path{"Occurrences", "Occurrence"};
    static const char* occurrences = detail::intern_union_mask(std::array{
        Types::Class, Types::AssociationStructure, Types::Interaction, Types::OccurrenceDefinition});
    const Type* owner = feature.owning_type();
    const bool owned_by_occurrence =
        owner != nullptr && (mask_admits(occurrences, owner->type_id()) ||
                             owner->specializes(std::span<const std::string_view>(occurrence_path)));
    if (!owned_by_occurrence) {
      DiagnosticArgs args = at_field(feature, feature.is_variable_explicitly() ? "isVariable" : "isConstant");
      args.code = is_variable_code();
      context.report(std::move(args), variable_owner);
    }
  }

  if (feature.is_portion() && feature.is_variable()) {
    DiagnosticArgs args;
    args.segment = detail::name_segment(feature);
    args.code = portion_not_variable_code();
    if (feature.is_variable_explicitly())
      args.related_information.push_back(modifier_note(feature, "isVariable", "variable"));
    if (feature.is_constant_explicitly())
      args.related_information.push_back(modifier_note(feature, "isConstant", "constant"));
    args.related_information.push_back(modifier_note(feature, portion_field(feature), "portion"));
    context.report(std::move(args), portion_variable);
  }
}

void TypeSpecialization::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  static constexpr std::array<std::string_view, 2> anything_path{"Base", "Anything"};
  const stdlib::Cached* cache = detail::library_cache(context);
  detail::check_conjugated_specializes(*element, context, Types::Type,
                                       cache != nullptr ? cache->anything().get() : nullptr, anything_path);
}

void FeatureSpecialization::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  static constexpr std::array<std::string_view, 2> things_path{"Base", "things"};
  detail::check_conjugated_specializes(*element, context, Types::Feature,
                                       detail::cached_things(detail::library_cache(context)), things_path);
}

}  // namespace norvex::sysml

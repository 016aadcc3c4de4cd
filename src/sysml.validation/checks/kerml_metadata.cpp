// The checks of the KerML metadata rules and of library packages marked standard.

#include <array>
#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sysml.model/flag_properties.hpp"
#include "sysml.model/type_flags.hpp"
#include "sysml.model/types/annotating_accessors.hpp"
#include "sysml.model/visitable.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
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

// The metaclass named by a library metaclass element's declared name.
std::optional<Types> metaclass_named(StringID name) {
  static const auto by_name = [] {
    boost::unordered_flat_map<std::string_view, Types> names;
    for (std::size_t i = 0; i < metaclass_count; ++i) {
      const auto type = static_cast<Types>(i);
      names.emplace(type_name(type), type);
    }
    return names;
  }();
  const auto found = by_name.find(name.view());
  if (found == by_name.end()) return std::nullopt;
  return found->second;
}

bool in_library(const Element& element) {
  return element.document_ref().document_tier() == DocumentTier::StandardLibrary;
}

// The metaclasses that an annotated-element constraint names through its library supertypes, reduced to
// the most specific ones.
boost::container::small_vector<Types, 16> constraint_metaclasses(const Feature& constraint,
                                                                 const stdlib::Cached* cache) {
  boost::container::small_vector<Types, 16> kinds;
  HeritageStream walk = heritage_stream_with(constraint, HeritageOptions{0, 1, 1});
  while (auto entry = walk.pop()) {
    const Type* general = entry->general;
    if (general == nullptr || !in_library(*general)) continue;
    const auto name = general->declared_name();
    if (!name.has_value()) continue;
    const auto kind = metaclass_named(*name);
    if (!kind.has_value()) continue;
    const Type* cached = cache != nullptr ? cache->metaclass(*kind).get() : nullptr;
    const bool counts = cached != nullptr
                            ? cached == general
                            : general->matches_qualified_name(
                                  stdlib::Cached::metaclass_paths()[static_cast<std::size_t>(*kind)]);
    if (counts && std::ranges::find(kinds, *kind) == kinds.end()) kinds.push_back(*kind);
  }
  if (kinds.size() > 1) {
    boost::container::small_vector<Types, 16> specific;
    for (Types kind : kinds) {
      const bool has_subtype = std::ranges::any_of(
          kinds, [&](Types other) { return other != kind && is_subtype_of(other, kind); });
      if (!has_subtype) specific.push_back(kind);
    }
    kinds = std::move(specific);
  }
  return kinds;
}

bool admits(const boost::container::small_vector<Types, 16>& kinds, Types annotated) {
  return std::ranges::any_of(kinds, [&](Types kind) { return is_subtype_of(annotated, kind); });
}

}  // namespace

void MetadataFeatureAnnotatedElement::operator()(node_type element,
                                                 ValidationContext<SysMLTraits> context) const {
  static constexpr std::array<std::string_view, 3> annotated_element_path{"Metaobjects", "Metaobject",
                                                                          "annotatedElement"};
  const auto& metadata = static_cast<const Feature&>(element.element());
  const stdlib::Cached* cache = detail::library_cache(context);
  const Element* library = cache != nullptr ? cache->metadata_annotated_element().get() : nullptr;
  boost::container::small_vector<const Feature*, 32> constraints;
  Visitable<FeatureMembership, Feature>(metadata.feature_membership())
      .visit([&](const RelatedElement<FeatureMembership, Feature>& pair) {
        const Feature& feature = *pair.element;
        if (!is_abstract(feature) && detail::specializes_library(feature, library, annotated_element_path))
          constraints.push_back(&feature);
      });
  if (constraints.empty()) return;

  std::vector<boost::container::small_vector<Types, 16>> kinds;
  kinds.reserve(constraints.size());
  for (const Feature* constraint : constraints) kinds.push_back(constraint_metaclasses(*constraint, cache));
  for (const Element* annotated : annotated_elements(metadata)) {
    if (annotated == nullptr) continue;
    if (std::ranges::any_of(kinds,
                            [&](const auto& admitted) { return admits(admitted, annotated->type_id()); }))
      continue;
    DiagnosticArgs args = args_on(metadata);
    for (const Feature* constraint : constraints)
      args.related_information.push_back(note_on_node(*constraint, std::string(tried_here.text())));
    context.report(std::move(args), cannot_annotate, annotated->type_id());
  }
}

void MetadataFeatureBody::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const auto& metadata = static_cast<const Feature&>(element.element());
  boost::container::small_vector<const Feature*, 32> body;
  Visitable<FeatureMembership, Feature>(metadata.owned_feature_membership())
      .visit([&](const RelatedElement<FeatureMembership, Feature>& pair) { body.push_back(pair.element); });
  for (auto it = body.rbegin(); it != body.rend(); ++it) {
    const Feature& feature = **it;
    const auto& heritage = feature.heritage_container();
    std::size_t redefinitions = 0;
    const bool owned_by_type = feature.owning_type() != nullptr;
    for (std::size_t i = 0; i < heritage.size(); ++i) {
      if (heritage.relationship_types()[i] != Types::Redefinition) continue;
      ++redefinitions;
      const Element* target = heritage.related_elements()[i];
      const auto* redefined = target != nullptr ? target->try_cast<Feature>() : nullptr;
      if (!owned_by_type || redefined == nullptr || redefined->owning_type() != nullptr) continue;
      context.report(at_field(*heritage.relationships()[i], "target"), redefine_inherited);
    }
    if (feature.declared_name().has_value()) {
      DiagnosticArgs args = at_field(feature, "declaredName");
      args.severity = DiagnosticSeverity::warning;
      context.report(std::move(args), declared_name);
    }
    if (feature.declared_short_name().has_value()) {
      DiagnosticArgs args = at_field(feature, "declaredShortName");
      args.severity = DiagnosticSeverity::warning;
      context.report(std::move(args), declared_short_name);
    }
    if (redefinitions != 1) context.report(args_on(feature), redefine_exactly_one);
    const Element* value = feature.feature_value_expression();
    const auto* expression = value != nullptr ? value->try_cast<Expression>() : nullptr;
    if (expression != nullptr && !expression->is_model_level_evaluable())
      context.report(args_on(*expression), not_evaluable);
  }
}

void MetadataFeatureMetaclass::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  const auto& metadata = static_cast<const Feature&>(element.element());
  boost::container::small_vector<const Type*, 32> types;
  detail::for_each_feature_type(metadata, [&](const Type& type) {
    if (type.type_id() == Types::Metaclass || type.type_id() == Types::MetadataDefinition)
      types.push_back(&type);
  });
  const auto kept = detail::most_specific_types(types);
  if (kept.size() != 1) {
    DiagnosticArgs args = args_on(metadata);
    for (const Type* type : kept)
      args.related_information.push_back(
          note_on(*type, detail::name_segment(*type), std::string(metaclass_declared_here.text())));
    context.report(std::move(args), exactly_one_metaclass);
    if (kept.empty()) return;
  }
  const Type& metaclass = *kept.front();
  if (!is_abstract(metaclass)) return;
  DiagnosticArgs args = args_on(metadata);
  args.code = not_abstract_code();
  args.source = StringID("norvex");
  args.related_information.push_back(
      note_on(metaclass, detail::name_segment(metaclass), std::string(abstract_declared_here.text())));
  context.report(std::move(args), abstract_metaclass);
}

void StandardLibraryPackage::operator()(node_type element, ValidationContext<SysMLTraits> context) const {
  if (!is_standard(*element) || in_library(*element)) return;
  DiagnosticArgs args = at_field(*element, "isStandard");
  args.severity = severity;
  context.report(std::move(args), marked_standard);
}

}  // namespace norvex::sysml

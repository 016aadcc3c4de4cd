// The value steps of the generated writers that are not templates: the type walks and the ends of a
// relationship.

#include "sysml.serde/detail/writer_steps.hpp"

#include "sysml.interpreter/reflection/readers.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/generated/ranges.hpp"
#include "sysml.model/walks/featuring_types.hpp"
#include "sysml.model/walks/filters.hpp"

namespace norvex::sysml::serde::detail {
namespace {

bool is_connector_like(const Element& element) noexcept {
  return element.is(Types::Connector) || element.is(Types::ConnectorAsUsage);
}
bool is_association_like(const Element& element) noexcept {
  return element.is(Types::Association) || element.is(Types::ConnectionDefinition) ||
         element.is(Types::FlowDefinition);
}

}  // namespace

void write_type_walk(Accepter& accepter, const Element& element, const AttributeKey& key,
                     const Element* start, const char* kinds) {
  auto& list = accepter.context().element_list;
  ScratchGuard guard{list};
  if (const auto* type = start != nullptr ? start->try_cast<Type>() : nullptr) {
    HeritageStream walk = heritage_stream(*type, accepter.options().include_implied);
    for (auto entry = walk.pop(); entry; entry = walk.pop())
      if (kinds == nullptr || mask_admits(kinds, entry->general_type)) accepter.append(entry->general);
  }
  accepter.write_reference_list(element, key, list);
}

void write_featuring_types(Accepter& accepter, const Element& element, const AttributeKey& key,
                           const Feature& feature) {
  auto& list = accepter.context().element_list;
  ScratchGuard guard{list};
  FeaturingTypesOptions options;
  options.include_implied = accepter.options().include_implied;
  auto walk = featuring_types_stream(feature, options);
  while (auto found = walk.next()) accepter.append(found->type);
  accepter.write_reference_list(element, key, list);
}

const Element* first_kept_type(const Element* start, const char* kinds, bool include_implied) {
  const auto* type = start != nullptr ? start->try_cast<Type>() : nullptr;
  if (type == nullptr) return nullptr;
  HeritageStream walk = heritage_stream(*type, include_implied);
  for (auto entry = walk.pop(); entry; entry = walk.pop())
    if (mask_admits(kinds, entry->general_type)) return entry->general;
  return nullptr;
}

RelationshipEnds relationship_ends(const Element& element, bool include_implied) {
  RelationshipEnds out;
  auto push = [&](const Element* end) {
    if (end != nullptr) out.ends.push_back(end);
  };
  if (is_connector_like(element) || is_association_like(element)) {
    // Sources and targets come from the one filtered list of ends, so that an end left out (an implied
    // one without include_implied) shifts both and the related elements stay sources then targets.
    MemberRangeRef range = member_ranges::related_element(element);
    range.include_implied = include_implied;
    const bool connector = is_connector_like(element);
    Visitable<FeatureMembership, Feature, filters::IsEnd>{range}.visit([&](const auto& row) {
      push(connector ? static_cast<const Element*>(row.element->referenced_feature()) : row.element);
    });
    out.source_count = out.ends.empty() ? 0 : 1;
    return out;
  }
  const auto* relationship = element.try_cast<Relationship>();
  if (relationship == nullptr) return out;
  if (const auto* dependency = relationship->try_cast<Dependency>()) {
    for (const Element* client : dependency->clients().elements()) push(client);
    out.source_count = out.ends.size();
    for (const Element* supplier : dependency->suppliers().elements()) push(supplier);
    return out;
  }
  if (const auto* annotation = relationship->try_cast<Annotation>()) {
    // Either end may be the annotation's owner rather than a slot of its own: the annotating element
    // owns an annotation of its `about` list, the annotated element one of its metadata.
    push(annotation->annotating_element());
    out.source_count = out.ends.size();
    push(annotation->annotated_element());
    return out;
  }
  push(relationship->source_element());
  out.source_count = out.ends.size();
  push(relationship->target_element());
  return out;
}

std::vector<const Element*> owned_related_elements(const Element& element, bool include_implied) {
  if (!is_association_like(element)) return vm::readers::owned_related_elements(element);
  std::vector<const Element*> out;
  MemberRangeRef range = member_ranges::owned_related_element(element);
  range.include_implied = include_implied;
  Visitable<FeatureMembership, Feature, filters::IsEnd>{range}.visit(
      [&](const auto& row) { out.push_back(row.element); });
  return out;
}

}  // namespace norvex::sysml::serde::detail

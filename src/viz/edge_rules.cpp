// The rules that make edges: relationships (dependencies, aliases, imports, exposes), connectors, flows
// and association-like definitions, the ends they join and the EdgeAttributes value they carry.

#include <boost/container/small_vector.hpp>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "viz/rules.hpp"

namespace norvex::sysml::viz {

namespace {

using Ends = boost::container::small_vector<const Element*, 2>;

// A Dependency's clients and suppliers; any other relationship's source and target element.
void relationship_ends(const Element& element, Ends& sources, Ends& targets) {
  if (const auto* dependency = element.try_cast<Dependency>()) {
    for (const Element* client : dependency->clients().elements()) {
      if (client != nullptr) sources.push_back(client);
    }
    for (const Element* supplier : dependency->suppliers().elements()) {
      if (supplier != nullptr) targets.push_back(supplier);
    }
    return;
  }
  const auto& relationship = element.cast<Relationship>();
  if (const Element* source = relationship.source_element()) sources.push_back(source);
  if (const Element* target = relationship.target_element()) targets.push_back(target);
}

bool is_flow_usage(const Element& element) {
  return element.is(Types::FlowUsage) || element.is(Types::SuccessionFlowUsage);
}

// A new edge entity with its pending record; the entity goes again when the record cannot be made.
PendingEdge& new_pending_edge(Transformer& transformer, EdgeAttributes attributes, std::optional<Node> node) {
  auto& edges = transformer.graph.edges();
  const Edge edge = edges.create();
  try {
    return transformer.context.add_pending_edge(edge, attributes, node);
  } catch (...) {
    edges.destroy(edge);
    throw;
  }
}

}  // namespace

// Values -----------------------------------------------------------------------------------------

std::uint8_t edge_subkind(const Element& element) {
  if (element.is(Types::RequirementConstraintMembership) ||
      element.is(Types::RequirementVerificationMembership) || element.is(Types::FramedConcernMembership) ||
      element.is(Types::StateSubactionMembership) || element.is(Types::TransitionFeatureMembership)) {
    return element.field(flags::membership_kind);
  }
  if (const auto* membership = element.try_cast<FeatureMembership>()) {
    const Feature* feature = owned_member_feature(*membership);
    const auto portion = feature != nullptr ? portion_kind(*feature) : std::nullopt;
    return portion ? static_cast<std::uint8_t>(*portion == 0 ? 1 : 2) : 0;
  }
  if (is_flow_usage(element)) return is_message_style(element) ? 1 : 0;
  return 0;
}

EdgeAttributes edge_attributes(const Element& element) {
  const std::uint8_t visibility = element.is(Types::Relationship) ? element.field(flags::visibility) : 3;
  bool composite_or_recursive = false;
  if (element.is(Types::Import)) {
    composite_or_recursive = element.flag(flags::import_recursive);
  } else if (const auto* membership = element.try_cast<FeatureMembership>()) {
    const Feature* feature = owned_member_feature(*membership);
    composite_or_recursive = feature != nullptr && feature->is_composite();
  } else if (is_flow_usage(element)) {
    const Feature* source = flow_source_feature(element);
    const Feature* target = flow_target_feature(element);
    composite_or_recursive = source != nullptr && target != nullptr && source->is(Types::PortUsage) &&
                             target->is(Types::PortUsage);
  }
  return EdgeAttributes::make(static_cast<std::uint8_t>(element.type_id()), visibility,
                              composite_or_recursive, edge_subkind(element));
}

// Shared steps -----------------------------------------------------------------------------------

Edge add_binary_edge(Transformer& transformer, EdgeEnd source, EdgeEnd target, EdgeAttributes attributes) {
  PendingEdge& pending = new_pending_edge(transformer, attributes, std::nullopt);
  pending.sources.push_back(source);
  pending.targets.push_back(target);
  return pending.edge;
}

void add_edge_identifiers(Transformer& transformer, Edge edge, const Element& element) {
  if (auto name = element.name()) transformer.edge_identifiers.emplace(edge, std::move(*name));
  if (transformer.options.short_names) {
    if (auto short_name = element.short_name())
      transformer.edge_short_identifiers->emplace(edge, std::move(*short_name));
  }
}

std::optional<Edge> make_relationship_edge(Transformer& transformer, const Element& relationship) {
  Ends sources;
  Ends targets;
  relationship_ends(relationship, sources, targets);
  if (sources.empty() || targets.empty()) return std::nullopt;
  Edge edge;
  if (sources.size() == 1 && targets.size() == 1) {
    // An import is drawn to the imported member element, not to its membership.
    edge = add_binary_edge(transformer, edge_end_element(*sources.front()),
                           edge_end_element(*targets.front()), edge_attributes(relationship));
  } else {
    PendingEdge& pending = new_pending_edge(transformer, edge_attributes(relationship), std::nullopt);
    for (const Element* source : sources) pending.sources.push_back(source);
    for (const Element* target : targets) pending.targets.push_back(target);
    edge = pending.edge;
  }
  transformer.context.record(relationship, edge);
  add_edge_identifiers(transformer, edge, relationship);
  return edge;
}

// Rules ------------------------------------------------------------------------------------------

RuleResult relationship_rule(Transformer& transformer, const Element& element) {
  make_relationship_edge(transformer, element);
  return {};
}

RuleResult dependency_rule(Transformer& transformer, const Element& element) {
  const auto edge = make_relationship_edge(transformer, element);
  if (edge && transformer.options.prefixes) {
    if (const auto metadata = prefix_metadata(element); !metadata.empty()) {
      transformer.edge_prefixes->emplace(*edge, make_prefixes(metadata));
    }
  }
  return {};
}

std::optional<TypeEdgeEnds> TypeEdgeEnds::from_connector(TransformationContext& context,
                                                         const Element& connector) {
  TypeEdgeEnds ends{nullptr, context.new_ends()};
  for (const Feature* end : end_features(connector)) {
    // Only ends that refer to a feature count; the first one is the source.
    const auto& heritage = end->heritage_container();
    const Feature* referenced = nullptr;
    for (std::size_t i = 0; i < heritage.size(); ++i) {
      if (heritage.relationship_types()[i] != Types::ReferenceSubsetting) continue;
      const Element* target = heritage.related_elements()[i];
      referenced = target != nullptr ? target->try_cast<Feature>() : nullptr;
      break;
    }
    if (referenced == nullptr) continue;
    if (ends.source == nullptr) {
      ends.source = referenced;
    } else {
      ends.targets.push_back(edge_end_element(*referenced));
    }
  }
  if (ends.source == nullptr || ends.targets.empty()) return std::nullopt;
  return ends;
}

std::optional<TypeEdgeEnds> TypeEdgeEnds::from_assoc(TransformationContext& context, const Element& type) {
  TypeEdgeEnds ends{nullptr, context.new_ends()};
  for (const Feature* end : end_features(type)) {
    if (ends.source == nullptr) {
      ends.source = end;
    } else {
      ends.targets.push_back(edge_end_element(*end));
    }
  }
  if (ends.source == nullptr || ends.targets.empty()) return std::nullopt;
  return ends;
}

RuleResult make_type_edge(Transformer& transformer, const Element& element,
                          std::optional<TypeEdgeEnds> ends) {
  const auto* ns = element.try_cast<Namespace>();
  const bool has_children = ns != nullptr && !ns->children().empty();
  std::optional<Node> node;
  // A connector or flow without members is only an edge; everything else also gets a node.
  if (has_children || !element.is(Types::Feature)) node = transformer.graph.nodes().create();
  const auto add_details = [&](auto* prefixes, auto* declarations, auto entity) {
    if (transformer.options.prefixes) {
      if (const auto metadata = prefix_metadata(element); !metadata.empty()) {
        prefixes->emplace(entity, make_prefixes(metadata));
      }
    }
    if (transformer.options.type_declarations) {
      if (auto decl = make_type_decl(element, transformer.printer_context)) {
        declarations->emplace(entity, std::move(*decl));
      }
    }
  };
  if (ends) {
    PendingEdge& pending = new_pending_edge(transformer, edge_attributes(element), node);
    const Edge edge = pending.edge;
    pending.sources.push_back(edge_end_element(*ends->source));
    for (const EdgeEnd& target : ends->targets) pending.targets.push_back(target);
    if (!node) {
      add_edge_identifiers(transformer, edge, element);
      transformer.context.record(element, edge);
      add_details(transformer.edge_prefixes, transformer.edge_type_decls, edge);
    }
  }
  if (node) {
    add_node_components(transformer, *node, element);
    add_details(transformer.node_prefixes, transformer.node_type_decls, *node);
  }
  return {node, node.has_value()};
}

RuleResult connector_rule(Transformer& transformer, const Element& element) {
  return make_type_edge(transformer, element, TypeEdgeEnds::from_connector(transformer.context, element));
}

RuleResult association_rule(Transformer& transformer, const Element& element) {
  return make_type_edge(transformer, element, TypeEdgeEnds::from_assoc(transformer.context, element));
}

RuleResult flow_usage_rule(Transformer& transformer, const Element& element) {
  const Feature* source = flow_source_feature(element);
  const Feature* target = flow_target_feature(element);
  if (source == nullptr || target == nullptr) {
    return make_type_edge(transformer, element, TypeEdgeEnds::from_connector(transformer.context, element));
  }
  TypeEdgeEnds ends{source, transformer.context.new_ends()};
  ends.targets.push_back(edge_end_element(*target));
  return make_type_edge(transformer, element, std::move(ends));
}

}  // namespace norvex::sysml::viz

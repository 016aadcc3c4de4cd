#pragma once
// The rules that turn one model element into graph entities: `apply_rule`, the dispatch by metaclass
// over the generated table `viz_rules`; the node rules (namespaces, types, notes) with their component
// builders; the edge rules (relationships, connectors, flows, associations) with the choice of ends and
// the EdgeAttributes value.

#include <memory_resource>
#include <optional>
#include <span>

#include "viz/transform.hpp"

namespace norvex::sysml::viz {

RuleResult apply_rule(Transformer& transformer, const Element& element);

// The node rules.
RuleResult namespace_rule(Transformer& transformer, const Element& element);
RuleResult type_rule(Transformer& transformer, const Element& element);
RuleResult comment_rule(Transformer& transformer, const Element& element);
RuleResult textual_representation_rule(Transformer& transformer, const Element& element);
RuleResult metadata_feature_rule(Transformer& transformer, const Element& element);
RuleResult metadata_usage_rule(Transformer& transformer, const Element& element);

// The edge rules.
RuleResult dependency_rule(Transformer& transformer, const Element& element);
RuleResult relationship_rule(Transformer& transformer, const Element& element);
RuleResult connector_rule(Transformer& transformer, const Element& element);
RuleResult flow_usage_rule(Transformer& transformer, const Element& element);
RuleResult association_rule(Transformer& transformer, const Element& element);

// Shared node steps: the entity-map entry, Identifier, ShortIdentifier and NodeAttributes of a node just
// made; a note node with its annotation edges.
void add_node_components(Transformer& transformer, Node node, const Element& element);
Node make_note_node(Transformer& transformer, const Element& element, std::span<Element* const> annotated);

// Component values.
NodeAttributes node_attributes(const Element& element);
EdgeAttributes edge_attributes(const Element& element);
std::uint8_t edge_subkind(const Element& element);
// The portion kind of an occurrence usage that declares one (0 timeslice, 1 snapshot).
std::optional<std::uint8_t> portion_kind(const Element& element);
// The prefix metadata of a namespace or dependency (empty for other elements).
std::span<Element* const> prefix_metadata(const Element& element);
Prefixes make_prefixes(std::span<Element* const> metadata);
std::optional<TypeDecl> make_type_decl(const Element& element, ModelPrinterContext& printer);
Note make_comment_note(const Element& element);
Note make_representation_note(const Element& element);
Note make_metadata_note(const Element& element, ModelPrinterContext& printer);

// Shared edge steps.
std::optional<Edge> make_relationship_edge(Transformer& transformer, const Element& relationship);
Edge add_binary_edge(Transformer& transformer, EdgeEnd source, EdgeEnd target, EdgeAttributes attributes);
void add_edge_identifiers(Transformer& transformer, Edge edge, const Element& element);

// The ends of a connector, flow or association: the source not yet normalised, the targets already
// passed through `edge_end_element`. Only made with a source and at least one target.
struct TypeEdgeEnds {
  const Element* source = nullptr;
  EndList targets;

  static std::optional<TypeEdgeEnds> from_connector(TransformationContext& context, const Element& connector);
  static std::optional<TypeEdgeEnds> from_assoc(TransformationContext& context, const Element& type);
};
RuleResult make_type_edge(Transformer& transformer, const Element& element, std::optional<TypeEdgeEnds> ends);

}  // namespace norvex::sysml::viz

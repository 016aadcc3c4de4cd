// The dispatch by metaclass and the rules that make nodes: namespaces, types and features, and the notes
// of comments, textual representations and metadata, with the values of their components.

#include <array>
#include <string>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/generated/viz_rules.hpp"
#include "sysml.model/types/annotating_accessors.hpp"
#include "sysml.printer/model_printer.hpp"
#include "viz/rules.hpp"

namespace norvex::sysml::viz {

namespace {

using Rule = RuleResult (*)(Transformer&, const Element&);

RuleResult no_rule(Transformer&, const Element&) { return {}; }
// An owning membership: its member hangs under the node of the membership's owner.
RuleResult transparent_rule(Transformer&, const Element&) { return {std::nullopt, true}; }

constexpr Rule rule_of(VizRule rule) {
  switch (rule) {
    case VizRule::none:
      return no_rule;
    case VizRule::transparent:
      return transparent_rule;
    case VizRule::dependency:
      return dependency_rule;
    case VizRule::relationship:
      return relationship_rule;
    case VizRule::namespace_:
      return namespace_rule;
    case VizRule::type:
      return type_rule;
    case VizRule::comment:
      return comment_rule;
    case VizRule::textual_representation:
      return textual_representation_rule;
    case VizRule::metadata_feature:
      return metadata_feature_rule;
    case VizRule::metadata_usage:
      return metadata_usage_rule;
    case VizRule::association:
      return association_rule;
    case VizRule::connector:
      return connector_rule;
    case VizRule::flow_usage:
      return flow_usage_rule;
  }
  return no_rule;
}

// One entry per metaclass, so that choosing a rule is one indexed load.
constexpr std::array<Rule, metaclass_count> rules = [] {
  std::array<Rule, metaclass_count> table{};
  for (std::size_t kind = 0; kind < metaclass_count; ++kind) table[kind] = rule_of(viz_rules[kind]);
  return table;
}();

bool owns_portion_kind(const Element& element) {
  return element.is(Types::OccurrenceUsage) || element.is(Types::ConnectionUsage) ||
         element.is(Types::FlowUsage);
}

bool is_connector_usage(Types kind) {
  switch (kind) {
    case Types::ConnectorAsUsage:
    case Types::ConnectionUsage:
    case Types::InterfaceUsage:
    case Types::FlowUsage:
    case Types::AllocationUsage:
    case Types::BindingConnectorAsUsage:
    case Types::SuccessionFlowUsage:
    case Types::SuccessionAsUsage:
      return true;
    default:
      return false;
  }
}

std::uint8_t bit(bool value, unsigned position) {
  return static_cast<std::uint8_t>((value ? 1u : 0u) << position);
}

}  // namespace

RuleResult apply_rule(Transformer& transformer, const Element& element) {
  const auto kind = static_cast<std::size_t>(element.type_id());
  return kind < metaclass_count ? rules[kind](transformer, element) : RuleResult{};
}

// Values -----------------------------------------------------------------------------------------

std::optional<std::uint8_t> portion_kind(const Element& element) {
  if (!owns_portion_kind(element) || !element.flag(flags::portion_kind_present)) return std::nullopt;
  return element.field(flags::portion_kind_value);
}

NodeAttributes node_attributes(const Element& element) {
  NodeAttributes attributes;
  attributes.kind = static_cast<std::uint8_t>(element.type_id());
  const auto owning = element.owning_relationship();
  attributes.set_owner(owning ? edge_attributes(*owning) : EdgeAttributes{EdgeAttributes::no_owner});

  std::uint8_t role = 0;
  std::uint8_t direction = 3;
  bool derived = false;
  bool constant = false;
  bool composite = false;
  bool own_composite = false;
  if (const auto* feature = element.try_cast<Feature>()) {
    role = feature->is_end() ? NodeAttributes::role_end
                             : (feature->direction() ? NodeAttributes::role_directed : std::uint8_t{0});
    direction = feature->field(flags::declared_direction);
    derived = feature->is_derived();
    constant = feature->is_constant_explicitly();
    composite = feature->is_composite();
    own_composite = feature->is_composite_explicitly();
  }
  const bool abstract = element.is(Types::Type) && element.flag(flags::abstract);
  const bool variation =
      (element.is(Types::Definition) || element.is(Types::Usage)) && element.flag(flags::variation);
  attributes.feature = static_cast<std::uint8_t>(role | direction << 2 | bit(derived, 4) | bit(abstract, 5) |
                                                 bit(variation, 6) | bit(constant, 7));

  const bool individual = (element.is(Types::OccurrenceDefinition) || element.is(Types::OccurrenceUsage)) &&
                          element.flag(flags::individual);
  const bool message = is_connector_usage(element.type_id()) && is_message_style(element);
  const std::uint8_t portion = portion_kind(element).value_or(NodeAttributes::no_portion);
  const bool negated = (element.is(Types::Invariant) || element.is(Types::AssertConstraintUsage)) &&
                       element.flag(flags::negated);
  attributes.traits =
      static_cast<std::uint8_t>(bit(!own_composite, 0) | bit(individual, 1) | bit(message, 2) | portion << 3 |
                                bit(negated, 6) | bit(composite, 7));
  return attributes;
}

std::span<Element* const> prefix_metadata(const Element& element) {
  if (const auto* dependency = element.try_cast<Dependency>())
    return dependency->prefixes().related_elements();
  if (const auto* ns = element.try_cast<Namespace>()) return ns->prefixes().related_elements();
  return {};
}

Prefixes make_prefixes(std::span<Element* const> metadata) {
  Prefixes prefixes;
  prefixes.names.reserve(metadata.size());
  const std::array<StringID, 2> semantic_path{metaobjects_name(), semantic_metadata_name()};
  for (const Element* element : metadata) {
    const auto* feature = element != nullptr ? element->try_cast<Feature>() : nullptr;
    if (feature == nullptr) continue;
    const auto typing = first_typing(feature->heritage_container());
    const auto* type = typing && typing->related != nullptr ? typing->related->try_cast<Type>() : nullptr;
    if (type == nullptr) continue;
    auto name = type->name();
    if (!name) name = type->short_name();
    if (!name) continue;
    prefixes.names.push_back(std::move(*name));
    if (!prefixes.semantic && type->specializes(std::span<const StringID>(semantic_path)))
      prefixes.semantic = true;
  }
  return prefixes;
}

std::optional<TypeDecl> make_type_decl(const Element& element, ModelPrinterContext& printer) {
  TypeDecl decl;
  pprinter::Doc& doc = printer.doc();
  if (const auto* type = element.try_cast<Type>()) {
    const auto& heritage = type->heritage_container();
    const Element* first = heritage.empty() ? nullptr : heritage.relationships()[0];
    if (first != nullptr && !static_cast<const Relationship*>(first)->is_implied()) {
      if (const auto printed = print_declaration_relationships(*type, printer)) {
        decl.heritage = doc.group(*printed).handle();
      }
    }
  }
  if (const auto* feature = element.try_cast<Feature>()) {
    if (const Relationship* value = feature->feature_value_member()) {
      decl.value = doc.group(print_child(*value, printer)).handle();
    }
  }
  if (!decl.heritage && !decl.value) return std::nullopt;
  return decl;
}

Note make_comment_note(const Element& element) {
  const auto& comment = element.cast<Comment>();
  return CommentNote{std::string(comment.locale().value_or(std::string_view())), std::string(comment.body())};
}

Note make_representation_note(const Element& element) {
  const auto& representation = element.cast<TextualRepresentation>();
  return RepresentationNote{std::string(representation.language().view()),
                            std::string(representation.body())};
}

Note make_metadata_note(const Element& element, ModelPrinterContext& printer) {
  MetadataNote note;
  const auto& children = element.cast<Namespace>().children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    const Element* member = children.related_elements()[i];
    if (member == nullptr || !is_subtype_of(children.relationship_types()[i], Types::FeatureMembership))
      continue;
    if (const auto* feature = member->try_cast<Feature>()) add_metadata_row(note.rows, *feature, printer);
  }
  return note;
}

// Node rules -------------------------------------------------------------------------------------

void add_node_components(Transformer& transformer, Node node, const Element& element) {
  transformer.context.record(element, node);
  if (auto name = element.name()) transformer.node_identifiers.emplace(node, std::move(*name));
  if (transformer.options.short_names) {
    if (auto short_name = element.short_name())
      transformer.node_short_identifiers->emplace(node, std::move(*short_name));
  }
  transformer.node_attributes.emplace(node, node_attributes(element));
}

RuleResult namespace_rule(Transformer& transformer, const Element& element) {
  const Node node = transformer.graph.nodes().create();
  add_node_components(transformer, node, element);
  if (transformer.options.prefixes) {
    // Present once the element has prefix metadata, even when none of them gave a name.
    if (const auto metadata = prefix_metadata(element); !metadata.empty()) {
      transformer.node_prefixes->emplace(node, make_prefixes(metadata));
    }
  }
  return {node, true};
}

RuleResult type_rule(Transformer& transformer, const Element& element) {
  const RuleResult result = namespace_rule(transformer, element);
  if (transformer.options.type_declarations) {
    if (auto decl = make_type_decl(element, transformer.printer_context)) {
      transformer.node_type_decls->emplace(*result.node, std::move(*decl));
    }
  }
  if (transformer.options.heritage_edges) {
    const auto& heritage = element.cast<Type>().heritage_container();
    for (std::size_t i = 0; i < heritage.size(); ++i) {
      const Element* relationship = heritage.relationships()[i];
      const Element* general = heritage.related_elements()[i];
      if (relationship == nullptr || general == nullptr) continue;
      if (!transformer.options.implied && static_cast<const Relationship*>(relationship)->is_implied())
        continue;
      add_binary_edge(transformer, *result.node, edge_end_element(*general), edge_attributes(*relationship));
    }
  }
  return result;
}

Node make_note_node(Transformer& transformer, const Element& element, std::span<Element* const> annotated) {
  const Node node = transformer.graph.nodes().create();
  add_node_components(transformer, node, element);
  for (const Element* target : annotated) {
    if (target != nullptr) {
      add_binary_edge(transformer, node, target, EdgeAttributes{EdgeAttributes::annotation_link});
    }
  }
  return node;
}

RuleResult comment_rule(Transformer& transformer, const Element& element) {
  const Node node = make_note_node(transformer, element, annotated_elements(element));
  transformer.notes.emplace(node, make_comment_note(element));
  return {node, false};
}

RuleResult textual_representation_rule(Transformer& transformer, const Element& element) {
  const Node node = make_note_node(transformer, element, annotated_elements(element));
  transformer.notes.emplace(node, make_representation_note(element));
  return {node, false};
}

RuleResult metadata_feature_rule(Transformer& transformer, const Element& element) {
  const Node node = make_note_node(transformer, element, annotated_elements(element));
  transformer.notes.emplace(node, make_metadata_note(element, transformer.printer_context));
  return {node, false};
}

RuleResult metadata_usage_rule(Transformer& transformer, const Element& element) {
  return metadata_feature_rule(transformer, element);
}

}  // namespace norvex::sysml::viz

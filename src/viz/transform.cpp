#include "viz/transform.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/contract.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "viz/rules.hpp"

namespace norvex::sysml::viz {

namespace {

using norvex::viz::EntityTraits;

Node as_node(std::uint32_t id) noexcept { return static_cast<Node>(id); }

}  // namespace

// Context ----------------------------------------------------------------------------------------

TransformationContext::TransformationContext(std::pmr::memory_resource* upstream)
    : pool_(upstream), entity_map_(&pool_), pending_edges_(&pool_), parents_(&pool_), stack_(&pool_) {}

TransformationContext::~TransformationContext() = default;

void TransformationContext::clear_walk() noexcept {
  stack_.clear();
  parents_.clear();
}

void TransformationContext::destroy_pending(Graph& graph) noexcept {
  for (const PendingEdge& pending : pending_edges_) {
    if (graph.edges().valid(pending.edge)) graph.edges().destroy(pending.edge);
  }
  pending_edges_.clear();
}

void TransformationContext::begin(Graph& graph) {
  entity_map_.clear();
  pending_edges_.clear();
  // A run that threw may have left frames and parent entries: the next run would nest its nodes under
  // the stale ones.
  clear_walk();
  children_pool_ = &graph.nodes().storage<Children>();
}

void TransformationContext::record(const Element& element, Node node) {
  entity_map_.try_emplace(&element, MappedEntity{EntityTraits::to_integral(node), false});
}

void TransformationContext::record(const Element& element, Edge edge) {
  entity_map_.try_emplace(&element, MappedEntity{EntityTraits::to_integral(edge), true});
}

PendingEdge& TransformationContext::add_pending_edge(Edge edge, EdgeAttributes attributes,
                                                     std::optional<Node> node) {
  return pending_edges_.emplace_back(PendingEdge{edge, attributes, new_ends(), new_ends(), node});
}

std::optional<Node> TransformationContext::resolve_end(const EdgeEnd& end) const {
  if (const Node* node = std::get_if<Node>(&end)) return *node;
  const auto found = entity_map_.find(std::get<const Element*>(end));
  if (found == entity_map_.end() || found->second.is_edge) return std::nullopt;
  return as_node(found->second.id);
}

void TransformationContext::transform(Graph& graph, const Element& root, const TransformOptions& options) {
  if (!root.is(Types::Namespace)) {
    throw std::invalid_argument(
        fmt::format("Cannot transform a {}: the root must be a namespace", root.type_id()));
  }
  NORVEX_PRECONDITION(children_pool_ == &graph.nodes().storage<Children>(),
                      "transform runs between begin and finish");
  const GeneratedDocument& document = root.document_ref();
  // The handle keeps the text document alive while it is read; the reader lock keeps the text still while
  // declarations are printed from it. Both go after the printer is unbound.
  const shared_text_document_t text_document = document.text_document();
  std::optional<SharedMutex<TextDocument, SharedMutexRef>::ReadGuard> text_lock;
  std::string_view source_text;
  if (text_document != nullptr) {
    const auto wait = [&] { text_lock.emplace(text_document->lock_shared()); };
    if (options.around_lock_wait != nullptr) {
      options.around_lock_wait(wait);
    } else {
      wait();
    }
    source_text = text_lock->get().text();
  }

  auto& nodes = graph.nodes();
  auto& edges = graph.edges();
  // The storages in the order in which they first appear in the registries.
  auto& node_identifiers = nodes.storage<Identifier>();
  auto* node_short_identifiers = options.short_names ? &nodes.storage<ShortIdentifier>() : nullptr;
  auto& node_attribute_storage = nodes.storage<NodeAttributes>();
  auto* node_prefixes = options.prefixes ? &nodes.storage<Prefixes>() : nullptr;
  auto* node_type_decls = options.type_declarations ? &nodes.storage<TypeDecl>() : nullptr;
  auto& edge_identifiers = edges.storage<Identifier>();
  auto* edge_short_identifiers = options.short_names ? &edges.storage<ShortIdentifier>() : nullptr;
  auto& edge_attribute_storage = edges.storage<EdgeAttributes>();
  auto* edge_prefixes = options.prefixes ? &edges.storage<Prefixes>() : nullptr;
  auto* edge_type_decls = options.type_declarations ? &edges.storage<TypeDecl>() : nullptr;
  auto& notes = nodes.storage<Note>();
  // KerML declarations only print in KerML: the printer takes the language of the root's document.
  static const StringID kerml("kerml");
  graph.printer().set_mode(document.language() == kerml ? PrintMode::KerML : PrintMode::SysML);
  ModelPrinterContext printer_context = graph.printer().bind(graph.doc(), source_text);

  Transformer transformer{*this,
                          graph,
                          node_identifiers,
                          node_short_identifiers,
                          node_attribute_storage,
                          node_prefixes,
                          node_type_decls,
                          edge_identifiers,
                          edge_short_identifiers,
                          edge_attribute_storage,
                          edge_prefixes,
                          edge_type_decls,
                          notes,
                          printer_context,
                          options};
  try {
    if (document.root() == &root) {
      // A document's root namespace draws nothing itself, nor its imports: each owned member is a tree.
      const auto& children = static_cast<const Namespace&>(root).children();
      for (std::size_t i = 0; i < children.size(); ++i) {
        const Element* member = children.related_elements()[i];
        if (member != nullptr && is_subtype_of(children.relationship_types()[i], Types::OwningMembership)) {
          walk(transformer, {children.related_element_types()[i], member});
        }
      }
    } else {
      walk(transformer, {root.type_id(), &root});
    }
  } catch (...) {
    // Nothing of the failed run stays in the context, and no edge stays without its ends.
    clear_walk();
    destroy_pending(graph);
    entity_map_.clear();
    throw;
  }
}

void TransformationContext::walk(Transformer& transformer, TypedElement start) {
  const std::size_t depth = stack_.size();
  if (visit(transformer, start)) push_frame(transformer, start);
  while (stack_.size() > depth) {
    WalkFrame& top = stack_.back();
    if (!top.children.empty()) {
      const TypedElement child = top.children.back();
      top.children.pop_back();
      if (visit(transformer, child)) push_frame(transformer, child);
    } else {
      if (!parents_.empty()) parents_.pop_back();
      stack_.pop_back();
    }
  }
}

bool TransformationContext::visit(Transformer& transformer, TypedElement element) {
  const RuleResult result = apply_rule(transformer, *element.element);
  if (result.node && !parents_.empty()) {
    // A node that has a parent keeps it: an element reached twice is not moved.
    norvex::viz::NodeHandle<norvex::viz::BasicGraph>(transformer.graph, parents_.back(), children_pool_)
        .add_child(*result.node);
  }
  if (result.descend) {
    if (result.node) {
      parents_.push_back(*result.node);
    } else if (!parents_.empty()) {
      // Every open frame owns one entry while the stack is not empty.
      parents_.push_back(parents_.back());
    }
  }
  return result.descend;
}

void TransformationContext::push_frame(Transformer& transformer, TypedElement element) {
  std::pmr::vector<TypedElement> children(&pool_);
  if (const auto* ns = element.element->try_cast<Namespace>()) {
    const auto& list = ns->children();
    children.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Types kind = list.relationship_types()[i];
      if (is_subtype_of(kind, Types::OwningMembership)) {
        if (const Element* member = list.related_elements()[i]) {
          children.push_back({list.related_element_types()[i], member});
        }
      } else if (const Element* relationship = list.relationships()[i]) {
        // Aliases, imports and exposes draw their edges before any member is visited.
        (void)apply_rule(transformer, *relationship);
      }
    }
  } else if (const auto* membership = element.element->try_cast<OwningMembership>()) {
    if (const Element* member = membership->owned_member_element())
      children.push_back({member->type_id(), member});
  }
  // Comments, representations and relationships other than owning memberships have no children to walk:
  // no rule descends into them.
  std::reverse(children.begin(), children.end());
  stack_.push_back(WalkFrame{element, std::move(children)});
}

void TransformationContext::finish(Graph& graph) {
  if (pending_edges_.empty()) return;
  auto& edges = graph.edges();
  auto& binaries = edges.storage<BinaryEdge>();
  auto& naries = edges.storage<NaryEdge>();
  auto& attributes = edges.storage<EdgeAttributes>();
  try {
    // From the last recorded to the first; each record leaves the list once it is settled.
    while (!pending_edges_.empty()) {
      const PendingEdge& pending = pending_edges_.back();
      bool made = false;
      if (pending.sources.size() == 1 && pending.targets.size() == 1 && !pending.node) {
        const auto source = resolve_end(pending.sources.front());
        const auto target = resolve_end(pending.targets.front());
        if (source && target) {
          binaries.emplace(pending.edge, *source, *target);
          made = true;
        }
      } else {
        boost::container::small_vector<Node, 2> sources;
        boost::container::small_vector<Node, 2> targets;
        for (const EdgeEnd& end : pending.sources) {
          if (const auto node = resolve_end(end)) sources.push_back(*node);
        }
        if (!sources.empty()) {
          for (const EdgeEnd& end : pending.targets) {
            if (const auto node = resolve_end(end)) targets.push_back(*node);
          }
        }
        if (!sources.empty() && !targets.empty()) {
          if (pending.node || sources.size() > 1 || targets.size() > 1) {
            naries.emplace(pending.edge, NaryEdge{std::move(sources), std::move(targets), pending.node});
          } else {
            binaries.emplace(pending.edge, sources.front(), targets.front());
          }
          made = true;
        }
      }
      if (made) {
        attributes.emplace(pending.edge, pending.attributes);
      } else {
        edges.destroy(pending.edge);
      }
      pending_edges_.pop_back();
    }
  } catch (...) {
    destroy_pending(graph);
    throw;
  }
}

void transform_to(Graph& graph, const Element& root, const TransformOptions& options) {
  const auto run = [&](TransformationContext& context) {
    context.begin(graph);
    context.transform(graph, root, options);
    context.finish(graph);
  };
  if (options.context != nullptr) {
    run(*options.context);
  } else {
    TransformationContext context;
    run(context);
  }
}

// Element queries --------------------------------------------------------------------------------

const Element* edge_end_element(const Element& element) {
  if (const auto* membership = element.try_cast<Membership>()) {
    const Element* member = membership->member_element();
    return member != nullptr ? member : &element;
  }
  if (const auto* feature = element.try_cast<Feature>()) {
    const Element* owning = feature->parent_element();
    if (owning == nullptr || !owning->is(Types::OwningMembership)) return feature->feature_target();
  }
  return &element;
}

namespace {

const Feature& follow_first(const Feature& feature, Types kind) {
  const auto& heritage = feature.heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i) {
    if (heritage.relationship_types()[i] != kind) continue;
    const Element* related = heritage.related_elements()[i];
    return related != nullptr ? related->cast<Feature>() : feature;
  }
  return feature;
}

}  // namespace

const Feature& follow_redefinition(const Feature& feature) {
  return follow_first(feature, Types::Redefinition);
}

const Feature& follow_reference_subsetting(const Feature& feature) {
  return follow_first(feature, Types::ReferenceSubsetting);
}

std::optional<RelatedEntry> end_entry(const GenericRelatedElements& list, std::size_t position) {
  if (position >= list.size()) return std::nullopt;
  return RelatedEntry{list.relationship_types()[position], list.related_element_types()[position],
                      list.relationships()[position], list.related_elements()[position]};
}

std::optional<RelatedEntry> first_typing(const GenericRelatedElements& heritage) {
  for (std::size_t i = 0; i < heritage.size(); ++i) {
    const Types kind = heritage.relationship_types()[i];
    if (kind == Types::FeatureTyping || kind == Types::ConjugatedPortTyping) return end_entry(heritage, i);
  }
  return std::nullopt;
}

namespace {

const GenericRelatedElements* connector_end_list(const Element& element) {
  if (const auto* connector = element.try_cast<Connector>()) return &connector->ends();
  if (const auto* usage = element.try_cast<ConnectorAsUsage>()) return &usage->ends();
  return nullptr;
}

const Feature* flow_end(const Element& flow, std::size_t index) {
  if (is_message_style(flow)) {
    const auto entry = end_entry(*connector_end_list(flow), index);
    if (!entry || entry->related == nullptr) return nullptr;
    const auto* feature = entry->related->try_cast<Feature>();
    return feature != nullptr ? &follow_reference_subsetting(*feature) : nullptr;
  }
  const Feature* feature = flow_end_feature(flow, index);
  return feature != nullptr ? &follow_redefinition(*feature) : nullptr;
}

}  // namespace

bool is_message_style(const Element& element) {
  const GenericRelatedElements* ends = connector_end_list(element);
  return ends != nullptr && !ends->empty() && ends->relationship_types()[0] != Types::EndFeatureMembership;
}

const Feature* flow_source_feature(const Element& flow) { return flow_end(flow, 0); }
const Feature* flow_target_feature(const Element& flow) { return flow_end(flow, 1); }

const StringID& metaobjects_name() {
  static const StringID name("Metaobjects");
  return name;
}

const StringID& semantic_metadata_name() {
  static const StringID name("SemanticMetadata");
  return name;
}

void add_metadata_row(std::vector<MetadataRow>& rows, const Feature& feature, ModelPrinterContext& printer) {
  const Relationship* value = feature.feature_value_member();
  const pprinter::CommandHandle printed =
      value != nullptr ? print_feature_value(*value, printer).handle() : printer.doc().empty().handle();
  rows.push_back(
      MetadataRow{feature.short_name().value_or(StringID()), feature.name().value_or(StringID()), printed});
}

}  // namespace norvex::sysml::viz

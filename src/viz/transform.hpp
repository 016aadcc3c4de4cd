#pragma once
// The transformation of a model into a graph: `transform_to` with its options, the reusable
// `TransformationContext` (the explicit-stack walk over the ownership tree, the parent stack that nests
// the nodes, the pending edges resolved to nodes when the walk ends), the `Transformer` handed to the
// rules, and the element queries the rules share (edge ends, flow ends, first typing, metadata rows).

#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "core/hash.hpp"
#include "fs/function_ref.hpp"
#include "sysml.model/containers.hpp"
#include "sysml.model/generated/types.hpp"
#include "viz/model_components.hpp"
#include "viz/model_graph.hpp"

namespace norvex::sysml {
class Element;
class Feature;
class FeatureMembership;
class ModelPrinterContext;
}  // namespace norvex::sysml

namespace norvex::sysml::viz {

struct TransformOptions {
  // Nodes and edges get ShortIdentifier.
  bool short_names = false;
  // Types and features draw edges to their heritage.
  bool heritage_edges = false;
  // Nodes and edges get Prefixes from their prefix metadata.
  bool prefixes = false;
  // Nodes and edges get TypeDecl.
  bool type_declarations = false;
  // Heritage relationships marked implied are drawn too.
  bool implied = false;
  // The context to use, or null for a temporary one.
  class TransformationContext* context = nullptr;
  // Runs the wait for the reader lock of the root's text document; null waits directly. A caller that
  // holds a lock which the writer of that document may need (the Python interpreter lock, wanted by
  // callbacks of a pipeline worker) releases it here for the length of the wait.
  void (*around_lock_wait)(fs::FunctionRef<void()> wait) = nullptr;
};

// The mx3 mixer over the element's address; the map takes it as well mixed.
struct PointerHash {
  using is_avalanching = void;
  std::size_t operator()(const void* pointer) const noexcept {
    return static_cast<std::size_t>(norvex::detail::mix_hash64(reinterpret_cast<std::uintptr_t>(pointer)));
  }
};

inline std::uint64_t mix_pointer_hash(const void* pointer) noexcept {
  return norvex::detail::mix_hash64(reinterpret_cast<std::uintptr_t>(pointer));
}

// The node or edge a run made for an element.
struct MappedEntity {
  std::uint32_t id = 0;
  bool is_edge = false;
};

// An end still to resolve: a model element (looked up in the entity map when the walk is over) or a node
// known already.
using EdgeEnd = std::variant<const Element*, Node>;

// The ends of one side, on the context's pool, whose small blocks make the one-end lists cheap.
using EndList = std::pmr::vector<EdgeEnd>;

// An edge made during the walk whose ends are not nodes yet.
struct PendingEdge {
  Edge edge;
  EdgeAttributes attributes;
  EndList sources;
  EndList targets;
  // The node made for the same element: the edge is drawn n-ary and joined to it.
  std::optional<Node> node;
};

struct TypedElement {
  Types kind;
  const Element* element;
};

// An element being expanded and its children not yet visited, stored reversed (taken from the back).
struct WalkFrame {
  TypedElement element;
  std::pmr::vector<TypedElement> children;
};

// What a rule made of an element: the node that stands for it, and whether its children are walked.
struct RuleResult {
  std::optional<Node> node;
  bool descend = false;
};

struct Transformer;

// The state of transformations, reusable so that repeated runs allocate almost nothing: every container
// allocates from `pool`, which keeps its chunks between runs. Nothing in it outlives a run but memory.
// One transformation at a time.
class TransformationContext {
 public:
  using EntityMap = boost::unordered_flat_map<
      const Element*, MappedEntity, PointerHash, std::equal_to<>,
      std::pmr::polymorphic_allocator<std::pair<const Element* const, MappedEntity>>>;

  // `upstream` gives the pool its chunks.
  explicit TransformationContext(std::pmr::memory_resource* upstream = std::pmr::get_default_resource());
  TransformationContext(const TransformationContext&) = delete;
  TransformationContext& operator=(const TransformationContext&) = delete;
  ~TransformationContext();

  // Empties everything a previous run left, a failed one included, keeping the capacity.
  void begin(Graph& graph);
  // Walks the model from `root` into the graph: a document's root namespace gives one walk per owned
  // member, any other namespace one walk from itself. When it throws, the context is emptied and the
  // edges still pending are destroyed before the exception propagates.
  void transform(Graph& graph, const Element& root, const TransformOptions& options);
  // Turns the pending edges into binary or n-ary edges, or destroys those whose ends did not all get
  // nodes.
  void finish(Graph& graph);

  // The node of an end: a node end as it is, an element end when this run made a node (not an edge) for
  // it.
  std::optional<Node> resolve_end(const EdgeEnd& end) const;

  // Records the entity made for an element unless it has one already (the first stays).
  void record(const Element& element, Node node);
  void record(const Element& element, Edge edge);
  // Appends a pending edge; the edge entity has been made.
  PendingEdge& add_pending_edge(Edge edge, EdgeAttributes attributes,
                                std::optional<Node> node = std::nullopt);

  std::pmr::memory_resource* resource() noexcept { return &pool_; }
  // An empty list of ends on the pool.
  EndList new_ends() { return EndList(&pool_); }
  const EntityMap& entity_map() const noexcept { return entity_map_; }
  std::span<const PendingEdge> pending_edges() const noexcept { return pending_edges_; }
  std::size_t parent_depth() const noexcept { return parents_.size(); }
  std::size_t stack_depth() const noexcept { return stack_.size(); }

 private:
  friend struct Transformer;
  void walk(Transformer& transformer, TypedElement start);
  bool visit(Transformer& transformer, TypedElement element);
  void push_frame(Transformer& transformer, TypedElement element);
  void clear_walk() noexcept;
  void destroy_pending(Graph& graph) noexcept;

  std::pmr::unsynchronized_pool_resource pool_;
  EntityMap entity_map_;
  std::pmr::vector<PendingEdge> pending_edges_;
  std::pmr::vector<Node> parents_;
  norvex::viz::Storage<Node, Children>* children_pool_ = nullptr;
  std::pmr::vector<WalkFrame> stack_;
};

// What every rule gets, built once per run: the context, the graph, the component storages (the optional
// ones only when their option is on), the printer bound to the graph's document, the options.
struct Transformer {
  TransformationContext& context;
  Graph& graph;
  norvex::viz::Storage<Node, Identifier>& node_identifiers;
  norvex::viz::Storage<Node, ShortIdentifier>* node_short_identifiers;
  norvex::viz::Storage<Node, NodeAttributes>& node_attributes;
  norvex::viz::Storage<Node, Prefixes>* node_prefixes;
  norvex::viz::Storage<Node, TypeDecl>* node_type_decls;
  norvex::viz::Storage<Edge, Identifier>& edge_identifiers;
  norvex::viz::Storage<Edge, ShortIdentifier>* edge_short_identifiers;
  norvex::viz::Storage<Edge, EdgeAttributes>& edge_attributes;
  norvex::viz::Storage<Edge, Prefixes>* edge_prefixes;
  norvex::viz::Storage<Edge, TypeDecl>* edge_type_decls;
  norvex::viz::Storage<Node, Note>& notes;
  ModelPrinterContext& printer_context;
  const TransformOptions& options;
};

// Inserts the model rooted at `root` (a namespace of a model document) into the graph. Edges are only
// made between nodes of this one call: an edge into another root's subtree is dropped. The model is read
// without any model lock (the caller's business); the reader lock of the root's source text document is
// held while declarations are printed.
void transform_to(Graph& graph, const Element& root, const TransformOptions& options);

// Element queries of the rules ------------------------------------------------------------------------

// The element an edge is drawn to: a membership's member element (the membership itself without one), a
// feature that is no owned member (a feature of a chain) its feature target, anything else itself.
const Element* edge_end_element(const Element& element);
// The related feature of the first Redefinition (ReferenceSubsetting) of the feature's heritage, else the
// feature itself.
const Feature& follow_redefinition(const Feature& feature);
const Feature& follow_reference_subsetting(const Feature& feature);

struct RelatedEntry {
  Types relationship_kind;
  Types related_kind;
  const Element* relationship;
  const Element* related;
};
// The four columns of a related-elements list at a position; nothing past the end.
std::optional<RelatedEntry> end_entry(const GenericRelatedElements& list, std::size_t position);
// The first FeatureTyping or ConjugatedPortTyping of a heritage list.
std::optional<RelatedEntry> first_typing(const GenericRelatedElements& heritage);

// Whether a connector usage's ends are messages: its end list is not empty and its first entry is not
// held by an EndFeatureMembership.
bool is_message_style(const Element& element);
// The features at the source and target of a flow usage: for messages its first two ends followed through
// their reference subsetting, else its source output and target input features followed through their
// redefinition.
const Feature* flow_source_feature(const Element& flow);
const Feature* flow_target_feature(const Element& flow);

// The interned names of the library definition Metaobjects::SemanticMetadata.
const StringID& metaobjects_name();
const StringID& semantic_metadata_name();

// Appends the row of one feature of a metadata element, its value printed through the printer context.
void add_metadata_row(std::vector<MetadataRow>& rows, const Feature& feature, ModelPrinterContext& printer);

}  // namespace norvex::sysml::viz

#pragma once
// The document graph: which documents depend on which. Two graphs of one shape: the dependency graph,
// filled from the documents' own reports of the documents they refer to (`update_documents`), and the
// validation graph, filled while documents are validated, when a diagnostic's related information points
// into another document. Each node lists its upstream (`dependencies`) and its downstream (`dependents`);
// the edge sets own one reference on every member, so a document lives while an edge to it exists.
// Documents leave a graph only when erased from it (or the graph is cleared or destroyed).
//
// `DocumentGraph` is the handle callers hold; copies share one `DocumentGraphInternal`. Every operation
// is thread-safe; operations that span several nodes are sequences of one-node steps, so concurrent
// readers may see states in between. Visitors run while their node is locked for reading: they must not
// change the node they visit. No document reference is released while a node is locked.

#include <fmt/format.h>

#include <atomic>
#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <span>
#include <stop_token>
#include <typeinfo>
#include <utility>

#include "basic_parser/document.hpp"
#include "basic_parser/executor.hpp"
#include "core/concurrent_flat_map.hpp"
#include "core/hash.hpp"
#include "fs/function_ref.hpp"

namespace norvex {

struct DiagnosticRelatedInformation;

// Names a document in the graph by its address; never owns it.
class DocumentHandle {
 public:
  DocumentHandle() noexcept = default;
  DocumentHandle(BasicDocument* document) noexcept : document_(document) {}  // NOLINT: a pointer in a box
  explicit DocumentHandle(WeakDocumentHandle weak) noexcept
      : document_(const_cast<BasicDocument*>(weak.document)) {}

  BasicDocument* get() const noexcept { return document_; }
  BasicDocument* operator->() const noexcept { return document_; }
  const std::type_info& model_type() const noexcept { return document_->model_type(); }
  SharedMutexRef mutex() const noexcept { return document_->mutex(); }

  friend bool operator==(DocumentHandle, DocumentHandle) noexcept = default;
  friend auto operator<=>(DocumentHandle, DocumentHandle) noexcept = default;

 private:
  BasicDocument* document_ = nullptr;
};

// Hashes documents, handles and document references by the document's address.
struct DocumentAddressHash {
  using is_transparent = void;
  std::size_t operator()(const BasicDocument* document) const noexcept {
    return static_cast<std::size_t>(detail::mix_hash64(reinterpret_cast<std::uintptr_t>(document)));
  }
  std::size_t operator()(DocumentHandle handle) const noexcept { return (*this)(handle.get()); }
  std::size_t operator()(const Ref<BasicDocument>& document) const noexcept {
    return (*this)(document.get());
  }
};

struct DocumentAddressEqual {
  using is_transparent = void;
  static const BasicDocument* address(const BasicDocument* document) noexcept { return document; }
  static const BasicDocument* address(DocumentHandle handle) noexcept { return handle.get(); }
  static const BasicDocument* address(const Ref<BasicDocument>& document) noexcept { return document.get(); }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    return address(a) == address(b);
  }
};

// The documents at one end of a node's edges; each member holds one reference.
using DocumentSet = boost::unordered_flat_set<Ref<BasicDocument>, DocumentAddressHash, DocumentAddressEqual>;

struct DocumentGraphNode {
  // The model type that the node's document reports.
  const std::type_info* model_type = nullptr;
  // Upstream: the documents this one depends on.
  DocumentSet dependencies;
  // Downstream: the documents that depend on this one.
  DocumentSet dependents;
};

// What visitors see of a node.
struct DocumentGraphEdges {
  const DocumentSet& dependencies;
  const DocumentSet& dependents;
};

// The two graphs of one document graph.
enum class GraphKind : std::uint8_t { dependency, validation };

using DocumentGraphMap =
    ConcurrentFlatMap<DocumentHandle, DocumentGraphNode, DocumentAddressHash, DocumentAddressEqual>;

// Removes a document's node from one node map together with the entries of it in the `dependents` of
// its former dependencies; true when the document had a node.
bool remove_node(DocumentGraphMap& map, const BasicDocument* document);

struct DocumentGraphInternal : std::enable_shared_from_this<DocumentGraphInternal> {
  DocumentGraphMap dependency_graph;
  DocumentGraphMap validation_graph;

  DocumentGraphInternal() = default;
  DocumentGraphInternal(const DocumentGraphInternal&) = delete;
  DocumentGraphInternal& operator=(const DocumentGraphInternal&) = delete;
  ~DocumentGraphInternal();

  DocumentGraphMap& graph(GraphKind kind) noexcept {
    return kind == GraphKind::dependency ? dependency_graph : validation_graph;
  }
  const DocumentGraphMap& graph(GraphKind kind) const noexcept {
    return kind == GraphKind::dependency ? dependency_graph : validation_graph;
  }

  // Replaces the document's outgoing edges in the dependency graph by the documents it reports now.
  // Takes the document's shared lock during the report, with no lock of the graph held: the caller
  // must not hold the document's lock exclusively. A document that reports itself gets no edge to
  // itself.
  void update_documents(const basic_shared_document_t& document);
  // Removes the document from both graphs; true when the dependency graph had a node for it. The
  // dependents of an erased document still list it until they are updated themselves.
  bool erase(DocumentHandle handle);
  // As `erase`, but changes nothing and returns false while a document depends on it.
  bool erase_if_unreferenced(DocumentHandle handle);
  // Erases every handle as one child task of `runtime`, counting the nodes removed from the
  // dependency graph; children started after a stop request do nothing.
  template <class Handle>
  void erase(std::atomic<std::size_t>* counter, Runtime& runtime, std::span<Handle> handles,
             const std::stop_token& stop);
  // Erases the handles on the executor's workers; the future gives the number of nodes removed from
  // the dependency graph, or the first exception of an erase. std::bad_weak_ptr when the graph is not
  // owned by a shared pointer.
  std::future<std::size_t> erase(const Executor& executor,
                                 boost::container::small_vector<WeakDocumentHandle, 64> handles,
                                 const std::stop_token& stop);

  // Records that the validated document's diagnostics point into the related document: the validated
  // one depends on the related one, and with `mutual` the other way round too.
  void add_validation_dependency(std::pair<Ref<BasicDocument>, Ref<BasicDocument>> related_validated,
                                 bool mutual);
  // Empties the document's validation dependencies (before it is validated again); its dependents stay.
  void clear_validation_dependencies(DocumentHandle handle);
  // Removes every node of both graphs, the dependency graph first.
  void clear();
};

class DocumentGraph {
 public:
  using Visitor = fs::FunctionRef<void(DocumentHandle, const DocumentGraphEdges&)>;
  using WhileVisitor = fs::FunctionRef<bool(DocumentHandle, const DocumentGraphEdges&)>;

  DocumentGraph();

  // Updates the dependency graph for one document at once.
  void update_document(const basic_shared_document_t& document) const {
    internal_->update_documents(document);
  }
  // Updates the documents one after another on the executor; the future is ready when all are handled,
  // or carries the first exception (the documents after it are left as they were). Documents whose
  // turn comes after a stop request are skipped.
  MaybeFuture<void> update(const Executor& executor, std::span<const basic_shared_document_t> documents,
                           const std::stop_token& stop) const;

  bool erase(DocumentHandle handle) const { return internal_->erase(handle); }
  bool erase_if_unreferenced(DocumentHandle handle) const { return internal_->erase_if_unreferenced(handle); }
  // No handle: 0 at once. One handle: erased at once on this thread (the stop token is not looked at).
  // More: erased on the executor, the count coming through the future.
  MaybeFuture<std::size_t> erase(const Executor& executor, std::span<const WeakDocumentHandle> handles,
                                 const std::stop_token& stop) const;
  MaybeFuture<std::size_t> erase(const Executor& executor, std::span<const DocumentHandle> handles,
                                 const std::stop_token& stop) const;

  // The visitor gets the node's edges once; not at all when the document has no node. One step only:
  // callers walk the `dependents` themselves to go further downstream.
  void collect_downstream(DocumentHandle handle,
                          fs::FunctionRef<void(const DocumentGraphEdges&)> visitor) const;
  void collect_validation_downstream(DocumentHandle handle,
                                     fs::FunctionRef<void(const DocumentGraphEdges&)> visitor) const;
  void visit_many(std::span<const DocumentHandle> handles, Visitor visitor,
                  GraphKind kind = GraphKind::dependency) const;
  void visit_all(Visitor visitor, GraphKind kind = GraphKind::dependency) const;
  void visit_while(WhileVisitor visitor) const;
  void visit_all_of_type(const std::type_info& model_type, Visitor visitor,
                         GraphKind kind = GraphKind::dependency) const;
  void visit_while_of_type(const std::type_info& model_type, WhileVisitor visitor) const;

  bool has_no_dependents(DocumentHandle handle) const;
  bool contains(DocumentHandle handle) const { return internal_->dependency_graph.contains(handle); }
  std::uint64_t size() const { return internal_->dependency_graph.size(); }
  void clear() const { internal_->clear(); }

  void add_validation_dependency(std::pair<Ref<BasicDocument>, Ref<BasicDocument>> related_validated,
                                 bool mutual) const {
    internal_->add_validation_dependency(std::move(related_validated), mutual);
  }
  void clear_validation_dependencies(DocumentHandle handle) const {
    internal_->clear_validation_dependencies(handle);
  }

  DocumentGraphInternal& internal() const noexcept { return *internal_; }
  const std::shared_ptr<DocumentGraphInternal>& shared_internal() const noexcept { return internal_; }

 private:
  std::shared_ptr<DocumentGraphInternal> internal_;
};

// Records, for each related-information entry of a diagnostic of `diagnosed` that names a document, the
// validation dependency of `diagnosed` on that document (mutual when the entry says so).
void record_related_documents(DocumentGraphInternal& graph, BasicDocument& diagnosed,
                              std::span<const DiagnosticRelatedInformation> related);

template <class Handle>
void DocumentGraphInternal::erase(std::atomic<std::size_t>* counter, Runtime& runtime,
                                  std::span<Handle> handles, const std::stop_token& stop) {
  for (const Handle& handle : handles) {
    runtime.silent_async([graph = shared_from_this(), handle = DocumentHandle(handle), counter, &stop] {
      if (stop.stop_requested()) return;
      if (graph->erase(handle)) counter->fetch_add(1, std::memory_order_relaxed);
    });
  }
}

}  // namespace norvex

template <>
struct std::hash<norvex::DocumentHandle> {
  std::size_t operator()(norvex::DocumentHandle handle) const noexcept {
    return norvex::DocumentAddressHash{}(handle);
  }
};

template <>
struct fmt::formatter<norvex::DocumentHandle> : fmt::formatter<const void*> {
  auto format(norvex::DocumentHandle handle, fmt::format_context& ctx) const {
    fmt::format_to(ctx.out(), "DocumentHandle {{ ");
    fmt::formatter<const void*>::format(handle.get(), ctx);
    return fmt::format_to(ctx.out(), " }}");
  }
};

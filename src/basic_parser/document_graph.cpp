#include "basic_parser/document_graph.hpp"

#include <vector>

#include "basic_parser/diagnostic.hpp"

namespace norvex {

namespace {

// References taken out of a node while it is locked, released once it is not.
using Released = std::vector<Ref<BasicDocument>>;

// Moves the set's entry of `document` into `released`, if it has one.
void take_member(DocumentSet& set, const BasicDocument* document, Released& released) {
  const auto it = set.find(document);
  if (it == set.end()) return;
  released.push_back(*it);
  set.erase(it);
}

// Removes `document` from the `dependents` of every listed document's node.
void remove_dependent(DocumentGraphMap& map, const DocumentSet& listed, const BasicDocument* document) {
  Released released;
  for (const Ref<BasicDocument>& member : listed) {
    map.visit(DocumentHandle(member.get()),
              [&](auto& entry) { take_member(entry.second.dependents, document, released); });
  }
}

// Takes a node's edges out of the map, so they are released with no lock held.
struct TakenEdges {
  DocumentSet dependencies;
  DocumentSet dependents;
};

TakenEdges take_edges(DocumentGraphNode& node) {
  return {std::exchange(node.dependencies, {}), std::exchange(node.dependents, {})};
}

// Locks a document for reading for the lifetime of the guard.
class SharedDocumentLock {
 public:
  explicit SharedDocumentLock(const SharedMutexRef& mutex) : mutex_(mutex) { mutex_.lock_shared(); }
  SharedDocumentLock(const SharedDocumentLock&) = delete;
  SharedDocumentLock& operator=(const SharedDocumentLock&) = delete;
  ~SharedDocumentLock() { mutex_.unlock_shared(); }

 private:
  const SharedMutexRef& mutex_;
};

}  // namespace

bool remove_node(DocumentGraphMap& map, const BasicDocument* document) {
  std::optional<TakenEdges> taken;
  map.erase_if(DocumentHandle(const_cast<BasicDocument*>(document)), [&](auto& entry) {
    taken.emplace(take_edges(entry.second));
    return true;
  });
  if (!taken) return false;
  remove_dependent(map, taken->dependencies, document);
  return true;
}

DocumentGraphInternal::~DocumentGraphInternal() { clear(); }

void DocumentGraphInternal::update_documents(const basic_shared_document_t& shared) {
  const Ref<BasicDocument> held = shared.unsafe_get();
  BasicDocument* const document = held.get();
  const DocumentHandle handle(document);
  const std::type_info* const model_type = &document->model_type();

  DocumentSet old_dependencies;
  dependency_graph.try_emplace_or_visit(handle, DocumentGraphNode{model_type, {}, {}}, [&](auto& entry) {
    old_dependencies = std::exchange(entry.second.dependencies, {});
  });
  if (!old_dependencies.empty()) remove_dependent(dependency_graph, old_dependencies, document);
  old_dependencies.clear();

  DocumentSet dependencies = std::move(old_dependencies);
  {
    SharedDocumentLock lock(shared.mutex());
    document->visit_dependencies([&](BasicDocument& other) {
      // An edge to itself would keep the document alive until it is erased, whoever else lets go of it.
      if (&other != document && !dependencies.contains(&other)) dependencies.emplace(other);
      return true;
    });
  }

  for (const Ref<BasicDocument>& dependency : dependencies) {
    DocumentGraphNode fresh{&dependency->model_type(), {}, {}};
    fresh.dependents.emplace(held);
    dependency_graph.try_emplace_or_visit(DocumentHandle(dependency.get()), std::move(fresh),
                                          [&](auto& entry) { entry.second.dependents.emplace(held); });
  }

  // What the node held meanwhile (an update racing with this one) is released after the node is.
  dependency_graph.visit(handle, [&](auto& entry) { std::swap(entry.second.dependencies, dependencies); });
}

bool DocumentGraphInternal::erase(DocumentHandle handle) {
  const bool removed = remove_node(dependency_graph, handle.get());
  remove_node(validation_graph, handle.get());
  return removed;
}

bool DocumentGraphInternal::erase_if_unreferenced(DocumentHandle handle) {
  bool present = false;
  std::optional<TakenEdges> taken;
  dependency_graph.erase_if(handle, [&](auto& entry) {
    present = true;
    if (!entry.second.dependents.empty()) return false;
    taken.emplace(take_edges(entry.second));
    return true;
  });
  if (present && !taken) return false;
  if (taken) remove_dependent(dependency_graph, taken->dependencies, handle.get());
  remove_node(validation_graph, handle.get());
  return taken.has_value();
}

std::future<std::size_t> DocumentGraphInternal::erase(
    const Executor& executor, boost::container::small_vector<WeakDocumentHandle, 64> handles,
    const std::stop_token& stop) {
  // Throws std::bad_weak_ptr before anything starts when no shared pointer owns the graph.
  auto self = shared_from_this();
  // A failing erase reaches the future as its exception.
  return executor.async(
      [self = std::move(self), handles = std::move(handles), stop](Runtime& runtime) mutable {
        std::atomic<std::size_t> counter{0};
        self->erase<WeakDocumentHandle>(&counter, runtime, std::span<WeakDocumentHandle>(handles), stop);
        runtime.corun_all();
        return counter.load();
      });
}

void DocumentGraphInternal::add_validation_dependency(
    std::pair<Ref<BasicDocument>, Ref<BasicDocument>> related_validated, bool mutual) {
  auto& [related, validated] = related_validated;
  auto add = [&](const Ref<BasicDocument>& at, const Ref<BasicDocument>& other, bool as_dependent,
                 bool both) {
    auto link = [&](DocumentGraphNode& node) {
      if (as_dependent || both) node.dependents.insert(other);
      if (!as_dependent || both) node.dependencies.insert(other);
    };
    DocumentGraphNode fresh{&at->model_type(), {}, {}};
    link(fresh);
    validation_graph.try_emplace_or_visit(DocumentHandle(at.get()), std::move(fresh),
                                          [&](auto& entry) { link(entry.second); });
  };
  add(related, validated, true, mutual);
  add(validated, related, false, mutual);
}

void DocumentGraphInternal::clear_validation_dependencies(DocumentHandle handle) {
  DocumentSet dependencies;
  validation_graph.visit(handle,
                         [&](auto& entry) { dependencies = std::exchange(entry.second.dependencies, {}); });
  if (!dependencies.empty()) remove_dependent(validation_graph, dependencies, handle.get());
}

void DocumentGraphInternal::clear() {
  for (DocumentGraphMap* map : {&dependency_graph, &validation_graph}) {
    std::vector<TakenEdges> taken;
    map->erase_if([&](auto& entry) {
      taken.push_back(take_edges(entry.second));
      return true;
    });
  }
}

DocumentGraph::DocumentGraph() : internal_(std::make_shared<DocumentGraphInternal>()) {}

MaybeFuture<void> DocumentGraph::update(const Executor& executor,
                                        std::span<const basic_shared_document_t> documents,
                                        const std::stop_token& stop) const {
  return executor.async([graph = internal_,
                         documents = std::vector<basic_shared_document_t>(documents.begin(), documents.end()),
                         stop](Runtime& runtime) {
    // One document at a time, in span order; the first failure ends the loop and reaches the future.
    for (const basic_shared_document_t& document : documents) {
      runtime.silent_async([&] {
        if (!stop.stop_requested()) graph->update_documents(document);
      });
      runtime.corun_all();
    }
  });
}

MaybeFuture<std::size_t> DocumentGraph::erase(const Executor& executor,
                                              std::span<const WeakDocumentHandle> handles,
                                              const std::stop_token& stop) const {
  if (handles.empty()) return std::size_t{0};
  if (handles.size() == 1) return std::size_t{internal_->erase(DocumentHandle(handles.front())) ? 1u : 0u};
  return internal_->erase(executor, {handles.begin(), handles.end()}, stop);
}

MaybeFuture<std::size_t> DocumentGraph::erase(const Executor& executor,
                                              std::span<const DocumentHandle> handles,
                                              const std::stop_token& stop) const {
  boost::container::small_vector<WeakDocumentHandle, 64> weak;
  weak.reserve(handles.size());
  for (DocumentHandle handle : handles) weak.push_back(WeakDocumentHandle{handle.get()});
  return erase(executor, std::span<const WeakDocumentHandle>(weak), stop);
}

void DocumentGraph::collect_downstream(DocumentHandle handle,
                                       fs::FunctionRef<void(const DocumentGraphEdges&)> visitor) const {
  internal_->dependency_graph.cvisit(handle, [&](const auto& entry) {
    visitor(DocumentGraphEdges{entry.second.dependencies, entry.second.dependents});
  });
}

void DocumentGraph::collect_validation_downstream(
    DocumentHandle handle, fs::FunctionRef<void(const DocumentGraphEdges&)> visitor) const {
  internal_->validation_graph.cvisit(handle, [&](const auto& entry) {
    visitor(DocumentGraphEdges{entry.second.dependencies, entry.second.dependents});
  });
}

namespace {

template <class F>
auto edges_visitor(F& visitor) {
  return [&visitor](const auto& entry) {
    return visitor(entry.first, DocumentGraphEdges{entry.second.dependencies, entry.second.dependents});
  };
}

}  // namespace

void DocumentGraph::visit_many(std::span<const DocumentHandle> handles, Visitor visitor,
                               GraphKind kind) const {
  const auto& map = internal_->graph(kind);
  for (DocumentHandle handle : handles) map.cvisit(handle, edges_visitor(visitor));
}

void DocumentGraph::visit_all(Visitor visitor, GraphKind kind) const {
  internal_->graph(kind).cvisit_all(edges_visitor(visitor));
}

void DocumentGraph::visit_while(WhileVisitor visitor) const {
  bool going = true;
  internal_->dependency_graph.cvisit_all([&](const auto& entry) {
    if (going) going = edges_visitor(visitor)(entry);
  });
}

void DocumentGraph::visit_all_of_type(const std::type_info& model_type, Visitor visitor,
                                      GraphKind kind) const {
  internal_->graph(kind).cvisit_all([&](const auto& entry) {
    if (*entry.second.model_type == model_type) edges_visitor(visitor)(entry);
  });
}

void DocumentGraph::visit_while_of_type(const std::type_info& model_type, WhileVisitor visitor) const {
  bool going = true;
  internal_->dependency_graph.cvisit_all([&](const auto& entry) {
    if (going && *entry.second.model_type == model_type) going = edges_visitor(visitor)(entry);
  });
}

bool DocumentGraph::has_no_dependents(DocumentHandle handle) const {
  bool none = true;
  internal_->dependency_graph.cvisit(handle,
                                     [&](const auto& entry) { none = entry.second.dependents.empty(); });
  return none;
}

void record_related_documents(DocumentGraphInternal& graph, BasicDocument& diagnosed,
                              std::span<const DiagnosticRelatedInformation> related) {
  for (const DiagnosticRelatedInformation& entry : related) {
    if (entry.document == nullptr) continue;
    graph.add_validation_dependency(
        {Ref<BasicDocument>(const_cast<BasicDocument&>(*entry.document)), Ref<BasicDocument>(diagnosed)},
        entry.mutual);
  }
}

}  // namespace norvex

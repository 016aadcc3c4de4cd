// The two document lifecycles.

#include "basic_ide/workspace/lifecycle.hpp"

#include <future>
#include <utility>
#include <vector>

#include "core/concurrent_flat_map.hpp"

namespace norvex::ide {
namespace {

class IndependentLifecycle final : public LifecycleManager {
 public:
  void on_open(const basic_shared_document_t&) override {}
  void on_move(const boost::urls::url_view_base&, const boost::urls::url_view_base&) override {}
  bool can_close(Ref<BasicDocument>) override { return true; }
  MaybeFuture<void> before_build(WorkspaceLifecycleContext&, std::span<const Ref<BasicDocument>>,
                                 std::span<const Ref<BasicDocument>>, std::stop_token) override {
    return {};
  }
  MaybeFuture<void> on_build(const Executor&, std::span<const basic_shared_document_t>,
                             std::stop_token) override {
    return {};
  }
};

using UnresolvedSet = ConcurrentFlatSet<Ref<BasicDocument>, DocumentAddressHash, DocumentAddressEqual>;

// True when a reference of the document has no element as its target.
bool has_unresolved_reference(const basic_shared_document_t& handle) {
  auto guard = handle.lock_shared();
  BasicDocument& document = *guard.get();
  const auto count = static_cast<std::uint32_t>(document.reference_count());
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto reference = document.reference(ReferenceID{i});
    if (reference && (*reference)->target() == nullptr) return true;
  }
  return false;
}

class ConservativeSemaLifecycle final : public LifecycleManager {
 public:
  explicit ConservativeSemaLifecycle(std::shared_ptr<DocumentGraph> graph)
      : graph_(std::move(graph)), unresolved_(std::make_shared<UnresolvedSet>()) {}

  void on_open(const basic_shared_document_t&) override {}
  void on_move(const boost::urls::url_view_base&, const boost::urls::url_view_base&) override {}
  bool can_close(Ref<BasicDocument>) override { return false; }

  MaybeFuture<void> before_build(WorkspaceLifecycleContext& context,
                                 std::span<const Ref<BasicDocument>> changed_documents,
                                 std::span<const Ref<BasicDocument>> closed_documents,
                                 std::stop_token) override {
    DocumentSetPair a = context.take_sets();
    DocumentSetPair b = context.take_sets();
    for (const auto span : {changed_documents, closed_documents}) {
      std::vector<DocumentHandle> handles;
      handles.reserve(span.size());
      for (const auto& document : span) handles.emplace_back(document.get());
      graph_->visit_many(handles, [&](DocumentHandle handle, const DocumentGraphEdges& edges) {
        for (const auto& dependent : edges.dependents) {
          // Documents that depend on each other are analysed together.
          if (edges.dependencies.contains(dependent)) {
            a.first.insert(dependent);
          } else {
            b.first.insert(dependent);
          }
        }
        static_cast<void>(handle);
      });
      graph_->visit_many(handles, [&](DocumentHandle, const DocumentGraphEdges& edges) {
        a.second.insert(edges.dependents.begin(), edges.dependents.end());
      });
    }
    for (const auto& document : a.first) b.first.erase(document);
    for (const auto& document : changed_documents) b.first.erase(document);
    for (const auto& document : closed_documents) b.first.erase(document);
    for (const auto& document : b.first) a.second.erase(document);
    for (const auto& document : closed_documents) unresolved_->erase(document);
    unresolved_->cvisit_all([&](const Ref<BasicDocument>& document) { a.first.insert(document); });
    context.submit(std::move(a));
    context.submit(std::move(b));
    return {};
  }

  MaybeFuture<void> on_build(const Executor& executor, std::span<const basic_shared_document_t> documents,
                             std::stop_token stop) override {
    std::vector<basic_shared_document_t> handles(documents.begin(), documents.end());
    return MaybeFuture<void>(executor.async(
        [handles = std::move(handles), stop = std::move(stop), unresolved = unresolved_](Runtime& runtime) {
          for (const auto& handle : handles) {
            runtime.silent_async([&handle, &stop, &unresolved] {
              if (stop.stop_requested()) return;
              if (has_unresolved_reference(handle)) {
                unresolved->insert(handle.unsafe_get());
              } else {
                unresolved->erase(handle.unsafe_get());
              }
            });
          }
          runtime.corun_all();
        }));
  }

 private:
  std::shared_ptr<DocumentGraph> graph_;
  // Shared with running checks, so that a check outliving the lifecycle stays sound.
  std::shared_ptr<UnresolvedSet> unresolved_;
};

}  // namespace

std::unique_ptr<LifecycleManager> make_independent_lifecycle() {
  return std::make_unique<IndependentLifecycle>();
}

std::unique_ptr<LifecycleManager> make_conservative_sema_lifecycle(std::shared_ptr<DocumentGraph> graph) {
  return std::make_unique<ConservativeSemaLifecycle>(std::move(graph));
}

}  // namespace norvex::ide

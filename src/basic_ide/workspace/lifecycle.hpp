#pragma once
// Document lifecycles of the IDE workspace: how far a change reaches beyond the documents the editor
// touched. `LifecycleManager` is called when a document is opened, moved or closed, before each write is
// built (to add documents to rebuild) and after documents were built; `WorkspaceLifecycleContext` is
// what the workspace offers a lifecycle during a write. Two lifecycles exist: independent documents, and
// conservative semantic analysis (dependents of a change and documents with unresolved references are
// analysed again).

#include <boost/url/url_view_base.hpp>
#include <memory>
#include <span>
#include <stop_token>

#include "basic_parser/document.hpp"
#include "basic_parser/document_graph.hpp"
#include "basic_parser/executor.hpp"
#include "languageserver.documents/text_document.hpp"

namespace norvex::ide {

// Two sets of documents a lifecycle hands to the write: the `first` set is analysed again after a
// semantic reset, the `second` set only linked and validated again.
struct DocumentSetPair {
  DocumentSet first;
  DocumentSet second;
};

class WorkspaceLifecycleContext {
 public:
  virtual ~WorkspaceLifecycleContext() = default;
  virtual const Executor& executor() const = 0;
  // Opens a document for the coming build.
  virtual void open(TextDocumentData data, DocumentTier tier) = 0;
  // The next write erases these documents from the store and closes their texts.
  virtual void unload(std::span<const Ref<BasicDocument>> documents) = 0;
  // A pair of empty sets, reused when the context keeps one.
  virtual DocumentSetPair take_sets() { return {}; }
  // Queues the pair for a build of its own within the current write.
  virtual void submit(DocumentSetPair pair) = 0;
};

class LifecycleManager {
 public:
  virtual ~LifecycleManager() = default;
  virtual void on_open(const basic_shared_document_t& document) = 0;
  virtual void on_move(const boost::urls::url_view_base& from, const boost::urls::url_view_base& to) = 0;
  // Whether a document the editor closes may be dropped from the workspace.
  virtual bool can_close(Ref<BasicDocument> document) = 0;
  // At the start of every write, with the documents whose edits it applies and those closed since the
  // last write; the result is awaited at once.
  virtual MaybeFuture<void> before_build(WorkspaceLifecycleContext& context,
                                         std::span<const Ref<BasicDocument>> changed_documents,
                                         std::span<const Ref<BasicDocument>> closed_documents,
                                         std::stop_token stop) = 0;
  // After documents were built; the workspace awaits the result before its next write.
  virtual MaybeFuture<void> on_build(const Executor& executor,
                                     std::span<const basic_shared_document_t> documents,
                                     std::stop_token stop) = 0;
};

// Every document stands alone: closed documents are dropped, nothing beyond the edited ones is rebuilt.
std::unique_ptr<LifecycleManager> make_independent_lifecycle();
// Dependents of changed and closed documents are analysed again, and so is every document whose last
// build left a reference unresolved, until its references resolve; closed file documents stay loaded.
std::unique_ptr<LifecycleManager> make_conservative_sema_lifecycle(std::shared_ptr<DocumentGraph> graph);

}  // namespace norvex::ide

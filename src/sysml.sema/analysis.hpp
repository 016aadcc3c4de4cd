#pragma once
// Semantic analysis as the pipeline's `Sema` stage sees it (`SemanticAnalysis`, made per stage set by a
// `SemanticAnalysisFactory`), and the semantic worker behind it: `WorkerAnalysis` analyses each group of
// documents that the pipeline's `Sema` stage hands it as one batch of an `AstWorker` over the KerML/SysML
// linker, and invalidates a document through `sema::invalidate_document`. `worker_analysis()` is the
// pipeline's default factory.

#include <functional>
#include <memory>
#include <span>
#include <stop_token>

#include "basic_parser/pipeline_stages.hpp"
#include "basic_parser/static_index.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.model/document.hpp"
#include "sysml.sema/worker.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml {

// Name resolution and semantic analysis over a group of documents, one object per stage set (so it
// serves one task at a time). The documents are locked exclusively by the caller.
class SemanticAnalysis {
 public:
  virtual ~SemanticAnalysis() = default;
  virtual void resolve(std::span<Ref<SysMLDocument>> documents, SemaReporter reporter,
                       std::stop_token stop) = 0;
  // Drops the semantic results of one document (its resolved references, implicit relationships, caches).
  virtual void invalidate(SysMLDocument& document) = 0;
};

using SemanticAnalysisFactory = std::function<std::unique_ptr<SemanticAnalysis>(
    const std::shared_ptr<StaticIndex>& index, const std::shared_ptr<stdlib::Cached>& lib)>;

class WorkerAnalysis final : public SemanticAnalysis {
 public:
  WorkerAnalysis(std::shared_ptr<const StaticIndex> index, std::shared_ptr<const stdlib::Cached> lib);

  void resolve(std::span<Ref<SysMLDocument>> documents, SemaReporter reporter, std::stop_token stop) override;
  void invalidate(SysMLDocument& document) override;

 private:
  std::shared_ptr<const stdlib::Cached> lib_;
  Linker linker_;
  AstWorker worker_;
};

SemanticAnalysisFactory worker_analysis();

}  // namespace norvex::sysml

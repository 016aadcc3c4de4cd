#pragma once
// The semantic worker as the pipeline's semantic analysis: `WorkerAnalysis` analyses each group of
// documents that the pipeline's `Sema` stage hands it as one batch of an `AstWorker` over the KerML/SysML
// linker, and invalidates a document through `sema::invalidate_document`. `worker_analysis()` is the
// factory to put in the pipeline's options in place of the linking-only default.

#include <memory>

#include "sysml.linker/linker.hpp"
#include "sysml.pipeline/stages.hpp"
#include "sysml.sema/worker.hpp"

namespace norvex::sysml {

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

#include "sysml.sema/analysis.hpp"

#include <vector>

#include "sysml.model/reference_errors.hpp"
#include "sysml.sema/reset.hpp"

namespace norvex::sysml {

WorkerAnalysis::WorkerAnalysis(std::shared_ptr<const StaticIndex> index,
                               std::shared_ptr<const stdlib::Cached> lib)
    : lib_(lib), linker_(std::move(index), std::move(lib)) {}

void WorkerAnalysis::resolve(std::span<Ref<SysMLDocument>> documents, SemaReporter reporter,
                             std::stop_token stop) {
  const std::vector<Ref<BasicDocument>> batch(documents.begin(), documents.end());
  worker_.resolve(ResolveContext{&linker_, lib_.get(), reporter}, batch, std::move(stop));
}

void WorkerAnalysis::invalidate(SysMLDocument& document) {
  // Pending messages first: ends whose target went with another document's model become placeholders,
  // so the reset meets only live targets.
  document.messages().drain();
  sema::invalidate_document(document, [](Relationship&, const UnexpectedDifferentReference&) {});
}

SemanticAnalysisFactory worker_analysis() {
  return [](const std::shared_ptr<StaticIndex>& index,
            const std::shared_ptr<stdlib::Cached>& lib) -> std::unique_ptr<SemanticAnalysis> {
    return std::make_unique<WorkerAnalysis>(index, lib);
  };
}

}  // namespace norvex::sysml

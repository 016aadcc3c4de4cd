#pragma once
// The registration of the two languages: `make_pipeline` makes one stage generator for "kerml" and one
// for "sysml" over the same shared inputs (`PipelineOptions`) and one `detail::CacheState`, registers
// both and builds the `Pipeline`. Every call of a generator makes independent stage objects; the index,
// the library cache, the registries and the cache state are shared by all of them.

#include <memory>

#include "basic_parser/pipeline.hpp"
#include "sysml.pipeline/stages.hpp"

namespace norvex::sysml {

struct PipelineOptions {
  // Makes a new empty index and library cache, both registries (behind their locks) with no settings,
  // linking by the KerML/SysML linker and the cache refreshed from the index.
  PipelineOptions();
  explicit PipelineOptions(const LintOptions* rule_options);

  // The exported names of every document; shared by every stage set, updated by every run.
  std::shared_ptr<StaticIndex> static_index;
  std::shared_ptr<stdlib::Cached> lib;
  const LintOptions* rule_options = nullptr;
  std::shared_ptr<ValidationRegistryHolder> kerml_rules;
  // The KerML and SysML rules together.
  std::shared_ptr<ValidationRegistryHolder> sysml_rules;
  // Name resolution and semantic analysis; empty: documents are not linked.
  SemanticAnalysisFactory semantic_analysis = worker_analysis();
  // Fills the library cache from the index; empty: the cache is left as it is.
  LibraryRefresh refresh_library = refresh_from_index;
};

// The stage factory of one language.
struct StagesGenerator {
  ModelLanguage language;
  std::shared_ptr<detail::CacheState> state;
  std::shared_ptr<StaticIndex> static_index;
  std::shared_ptr<stdlib::Cached> lib;
  std::shared_ptr<ValidationRegistryHolder> registry;
  SemanticAnalysisFactory semantic_analysis;
  LibraryRefresh refresh_library;

  LanguageStages operator()() const;
};

// A pipeline for "kerml" and "sysml" documents. A null index, cache or registry ends the process.
std::shared_ptr<Pipeline> make_pipeline(const PipelineOptions& options);
std::shared_ptr<Pipeline> make_pipeline(const LintOptions* rule_options = nullptr);

}  // namespace norvex::sysml

#include "sysml.pipeline/stages.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "basic_parser/source_file_builder.hpp"
#include "sysml.model/document_factories.hpp"
#include "sysml.model/reference_application.hpp"

namespace norvex::sysml {

Parser::Parser(ModelLanguage language, std::pmr::memory_resource* resource)
    : builder_(language == ModelLanguage::KerML, resource) {
  parser_.set_language(
      (language == ModelLanguage::KerML ? ModelBuilder::kerml_language() : ModelBuilder::sysml_language())
          .language());
}

void Parser::parse(SysMLDocument& document) { SourceFileBuilder::parse(document, parser_); }

void Parser::build_ast(Ref<SysMLDocument> document, const SourceFileBuildOptions& options,
                       std::stop_token stop) {
  auto finalizer = builder_.build(std::move(document), nullptr, options);
  builder_.build_tree(std::move(stop));
}

void Indexer::index(SysMLDocument& document) {
  collect_exports(document);
  static_index_->insert(document);
}

void Indexer::invalidate(SysMLDocument& document) {
  static_index_->erase(document);
  if (lib_ && lib_->forget(document) && cache_state_) cache_state_->complete.store(false);
}

Sema::Sema(std::shared_ptr<StaticIndex> static_index, std::shared_ptr<stdlib::Cached> lib,
           const SemanticAnalysisFactory& analysis)
    : static_index_(std::move(static_index)), lib_(std::move(lib)) {
  if (analysis) analysis_ = analysis(static_index_, lib_);
}

void Sema::resolve(std::span<Ref<SysMLDocument>> documents, SemaReporter reporter, std::stop_token stop) {
  if (analysis_) analysis_->resolve(documents, reporter, std::move(stop));
}

void Sema::invalidate(SysMLDocument& document) {
  if (analysis_) {
    analysis_->invalidate(document);
  } else {
    document.reset_references();
  }
}

bool refresh_from_index(stdlib::Cached& lib, const StaticIndex& index) { return lib.update(index); }

Validator::Validator(std::shared_ptr<ValidationRegistryHolder> registry, std::shared_ptr<stdlib::Cached> lib,
                     std::shared_ptr<StaticIndex> static_index)
    : registry_(std::move(registry)), lib_(std::move(lib)), static_index_(std::move(static_index)) {
  if (!registry_ || !lib_ || !static_index_) std::terminate();
  data_ = ValidationData{lib_.get(), static_index_.get()};
}

void Validator::validate(::norvex::ValidationExecutor& executor, std::stop_token) {
  auto guard = registry_->lock_shared();
  guard->visit(executor);
}

Cache::Cache(std::shared_ptr<detail::CacheState> state, std::shared_ptr<StaticIndex> static_index,
             std::shared_ptr<stdlib::Cached> lib, LibraryRefresh refresh)
    : state_(std::move(state)),
      static_index_(std::move(static_index)),
      lib_(std::move(lib)),
      refresh_(std::move(refresh)) {
  state_->complete.store(lib_->all_complete());
}

void Cache::vupdate(std::uint64_t generation, std::stop_token) {
  if (state_->complete.load()) return;
  bool idle = false;
  if (!state_->updating.compare_exchange_strong(idle, true)) return;
  if (std::exchange(last_generation_, generation) != generation && refresh_) {
    try {
      state_->complete.exchange(refresh_(*lib_, *static_index_));
    } catch (...) {
      state_->updating.exchange(false);
      throw;
    }
  }
  state_->updating.exchange(false);
}

}  // namespace norvex::sysml

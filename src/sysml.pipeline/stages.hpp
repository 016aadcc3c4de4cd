#pragma once
// The five stages that "kerml" and "sysml" share: `Parser` (text to model through the model builder),
// `Indexer` (exported names into the static index), `Sema` (linking and semantic analysis), `Validator`
// (offers the language's rules) and `Cache` (keeps the standard-library cache filled). KerML and SysML
// differ only in the parser's grammar and the validator's registry.
//
// Semantic analysis itself comes from a `SemanticAnalysis` made per stage set by the pipeline's factory
// (by default the semantic worker, `worker_analysis()`), and the library cache is filled by the
// pipeline's `LibraryRefresh` (by default `refresh_from_index`); without them, `Sema` links nothing
// (documents reach `Built` with their references unresolved) and the cache stays as it is.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>

#include "basic_parser/pipeline_stages.hpp"
#include "basic_parser/static_index.hpp"
#include "sysml.model/document.hpp"
#include "sysml.parser/model_builder.hpp"
#include "sysml.sema/analysis.hpp"
#include "sysml.stdlib/cached.hpp"
#include "sysml.validation/registries.hpp"
#include "sysml.validation/validation_data.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex::sysml {

enum class ModelLanguage : std::uint8_t { SysML = 0, KerML = 1 };

namespace detail {

// What the cache stages of one pipeline share: whether the standard-library cache is complete, and
// whether one of them is refreshing it right now (the others skip rather than wait).
struct CacheState {
  std::atomic<bool> complete{false};
  std::atomic<bool> updating{false};
};

}  // namespace detail

// Fills the library cache's missing entries from the index; true when it is complete afterwards.
using LibraryRefresh = std::function<bool(stdlib::Cached& lib, const StaticIndex& index)>;

// Fills the cache's missing entries by qualified name from the index.
bool refresh_from_index(stdlib::Cached& lib, const StaticIndex& index);

class Parser final : public DerivedModelParser<Parser, SysMLTraits> {
 public:
  explicit Parser(ModelLanguage language,
                  std::pmr::memory_resource* resource = std::pmr::get_default_resource());

  void parse(SysMLDocument& document);
  void build_ast(Ref<SysMLDocument> document, const SourceFileBuildOptions& options, std::stop_token stop);

 private:
  ModelBuilder builder_;
  // The syntax parser of `parse`, kept for every document this stage parses.
  tree_sitter::Parser parser_;
};

class Indexer final : public DerivedModelIndexer<Indexer, SysMLTraits> {
 public:
  Indexer(std::shared_ptr<StaticIndex> static_index, std::shared_ptr<stdlib::Cached> lib,
          std::shared_ptr<detail::CacheState> cache_state)
      : static_index_(std::move(static_index)), lib_(std::move(lib)), cache_state_(std::move(cache_state)) {}

  // Recomputes the document's exported names, then publishes them.
  void index(SysMLDocument& document);
  // Withdraws the names of a document whose model is about to be dropped, and the library elements the
  // cache holds from it, which the cache stage looks up again once the document is back.
  void invalidate(SysMLDocument& document);

 private:
  std::shared_ptr<StaticIndex> static_index_;
  std::shared_ptr<stdlib::Cached> lib_;
  std::shared_ptr<detail::CacheState> cache_state_;
};

class Sema final : public DerivedModelSema<Sema, SysMLTraits> {
 public:
  Sema(std::shared_ptr<StaticIndex> static_index, std::shared_ptr<stdlib::Cached> lib,
       const SemanticAnalysisFactory& analysis);

  void resolve(std::span<Ref<SysMLDocument>> documents, SemaReporter reporter, std::stop_token stop);
  void invalidate(SysMLDocument& document);

 private:
  std::shared_ptr<StaticIndex> static_index_;
  std::shared_ptr<stdlib::Cached> lib_;
  std::unique_ptr<SemanticAnalysis> analysis_;
};

class Validator final : public DerivedModelValidator<Validator, SysMLTraits> {
 public:
  Validator(std::shared_ptr<ValidationRegistryHolder> registry, std::shared_ptr<stdlib::Cached> lib,
            std::shared_ptr<StaticIndex> static_index);

  ValidationDataRef data() const override { return ValidationDataRef(data_); }
  // Offers every rule of the registry that the executor's timing admits, under the registry's shared lock.
  void validate(::norvex::ValidationExecutor& executor, std::stop_token stop);
  const std::shared_ptr<ValidationRegistryHolder>& registry() const noexcept { return registry_; }

 private:
  std::shared_ptr<ValidationRegistryHolder> registry_;
  std::shared_ptr<stdlib::Cached> lib_;
  std::shared_ptr<StaticIndex> static_index_;
  ValidationData data_;
};

class Cache final : public CacheStage {
 public:
  // Re-reads whether the library cache is complete into the shared state.
  Cache(std::shared_ptr<detail::CacheState> state, std::shared_ptr<StaticIndex> static_index,
        std::shared_ptr<stdlib::Cached> lib, LibraryRefresh refresh);

  std::type_index model_type() const override { return typeid(SysMLTraits); }
  const std::shared_ptr<detail::CacheState>& state() const noexcept { return state_; }

 protected:
  // Refreshes the library cache from the index at most once per generation, by one stage at a time, and
  // never again once it is complete.
  void vupdate(std::uint64_t generation, std::stop_token stop) override;

 private:
  std::shared_ptr<detail::CacheState> state_;
  std::shared_ptr<StaticIndex> static_index_;
  std::shared_ptr<stdlib::Cached> lib_;
  LibraryRefresh refresh_;
  std::uint64_t last_generation_ = ~std::uint64_t{0};
};

}  // namespace norvex::sysml

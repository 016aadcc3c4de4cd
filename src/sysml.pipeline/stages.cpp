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

void Indexer::invalidate(SysMLDocument& document) { static_index_->erase(document); }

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

LinkingAnalysis::LinkingAnalysis(std::shared_ptr<const StaticIndex> index,
                                 std::shared_ptr<const stdlib::Cached> lib)
    : linker_(std::move(index), std::move(lib)) {}

namespace {

std::size_t failed_references(const SysMLDocument& document) {
  const ParseResult* parse = document.parse_result();
  if (parse == nullptr) return 0;
  return static_cast<std::size_t>(std::ranges::count_if(parse->references, [](const Reference& reference) {
    return std::holds_alternative<ReferenceFailed>(reference.state);
  }));
}

// The diagnostics of the latest linking of each document, held back until the group is settled.
struct HeldDiagnostic {
  DiagnosticArgs args;
  std::string message;
};

}  // namespace

void LinkingAnalysis::resolve(std::span<Ref<SysMLDocument>> documents, SemaReporter reporter,
                              std::stop_token stop) {
  struct Target {
    std::vector<std::vector<HeldDiagnostic>> held;
    std::uint32_t position = 0;
  } target;
  target.held.resize(documents.size());
  const LinkReporter link_reporter{
      &target, [](void* context, ReferenceID, DiagnosticArgs& args, fmt::string_view format,
                  fmt::format_args arguments) {
        auto& self = *static_cast<Target*>(context);
        std::string message = fmt::vformat(format, arguments);
        self.held[self.position].push_back({std::move(args), std::move(message)});
      }};
  std::vector<std::uint32_t> failing;
  std::size_t failures = 0;
  const auto link = [&](std::uint32_t position) {
    target.position = position;
    target.held[position].clear();
    linker_.link_references(link_reporter, *documents[position], stop);
    if (const std::size_t failed = failed_references(*documents[position]); failed != 0) {
      failing.push_back(position);
      failures += failed;
    }
  };
  for (std::uint32_t i = 0; i < documents.size() && !stop.stop_requested(); ++i) link(i);
  // A name inherited through a supertype that a later document of the group declares is found only once
  // that document is linked: documents with failures are linked again while that resolves more, so the
  // outcome does not depend on the order of the group.
  for (std::size_t previous = failures; !failing.empty() && !stop.stop_requested(); previous = failures) {
    const std::vector<std::uint32_t> again = std::exchange(failing, {});
    failures = 0;
    for (const std::uint32_t position : again) {
      if (stop.stop_requested()) break;
      invalidate(*documents[position]);
      link(position);
    }
    if (failures >= previous) break;
  }
  for (std::uint32_t i = 0; i < documents.size(); ++i) {
    for (HeldDiagnostic& held : target.held[i])
      reporter(i, held.args, "{}", fmt::make_format_args(held.message));
  }
}

void LinkingAnalysis::invalidate(SysMLDocument& document) {
  const ParseResult* parse = document.parse_result();
  if (parse == nullptr) return;
  // Pending messages first: ends whose target went with another document's model become placeholders
  // here, so the loop below only meets live targets.
  document.messages().drain();
  // Every applied end goes back to its placeholder, or linking the reference again would find it set.
  for (const Reference& reference : parse->references) {
    BasicAstNode* target = reference.target();
    if (target == nullptr || reference.scope == nullptr) continue;
    auto* relationship = static_cast<Element&>(*reference.scope).try_cast<Relationship>();
    if (relationship != nullptr) (void)reset_reference_to(*relationship, static_cast<Element&>(*target));
  }
  linker_.unlink_references(document);
}

SemanticAnalysisFactory linking_analysis() {
  return [](const std::shared_ptr<StaticIndex>& index, const std::shared_ptr<stdlib::Cached>& lib) {
    return std::make_unique<LinkingAnalysis>(index, lib);
  };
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

#include "sysml.pipeline/make_pipeline.hpp"

#include <exception>

#include "sysml.parser/document_builder.hpp"

namespace norvex::sysml {

PipelineOptions::PipelineOptions() : PipelineOptions(nullptr) {}

PipelineOptions::PipelineOptions(const LintOptions* rule_options)
    : static_index(std::make_shared<StaticIndex>()),
      lib(std::make_shared<stdlib::Cached>()),
      rule_options(rule_options),
      kerml_rules(make_kerml_validation_registry(rule_options)),
      sysml_rules(make_sysml_validation_registry(rule_options)) {}

LanguageStages StagesGenerator::operator()() const {
  return LanguageStages(std::make_shared<Parser>(language),
                        std::make_shared<Indexer>(static_index, lib, state),
                        std::make_shared<Cache>(state, static_index, lib, refresh_library), nullptr,
                        std::make_shared<Sema>(static_index, lib, semantic_analysis),
                        std::make_shared<Validator>(registry, lib, static_index));
}

std::shared_ptr<Pipeline> make_pipeline(const PipelineOptions& options) {
  if (!options.static_index || !options.lib || !options.kerml_rules || !options.sysml_rules) std::terminate();
  auto state = std::make_shared<detail::CacheState>();
  const auto generator = [&](ModelLanguage language,
                             const std::shared_ptr<ValidationRegistryHolder>& registry) {
    return StagesGenerator{language,
                           state,
                           options.static_index,
                           options.lib,
                           registry,
                           options.semantic_analysis,
                           options.refresh_library};
  };
  return std::move(std::move(PipelineBuilder{})
                       .add_language<SysMLTraits>(kerml_language_id(),
                                                  generator(ModelLanguage::KerML, options.kerml_rules)))
      .add_language<SysMLTraits>(sysml_language_id(), generator(ModelLanguage::SysML, options.sysml_rules))
      .build();
}

std::shared_ptr<Pipeline> make_pipeline(const LintOptions* rule_options) {
  return make_pipeline(PipelineOptions(rule_options));
}

}  // namespace norvex::sysml

#include "sysml.interpreter/library_sweep.hpp"

#include "sysml.interpreter/classification.hpp"
#include "sysml.interpreter/compiler.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/expression_accessors.hpp"
#include "sysml.model/types/model_level_evaluable.hpp"

namespace norvex::sysml::vm {
namespace {

void record(SweepResult& result, const std::string& folder, const Element& owner,
            const EvaluationResult& outcome) {
  const Diagnostic* first_error = nullptr;
  for (const Diagnostic& d : outcome.report.diagnostics)
    if (d.severity == DiagnosticSeverity::error && first_error == nullptr) first_error = &d;
  if (outcome.value && first_error == nullptr) {
    ++result.counts[{folder, "ok"}];
    return;
  }
  std::string code = first_error != nullptr && first_error->code ? std::string{code_text(*first_error->code)}
                                                                 : std::string{"unknown"};
  ++result.counts[{folder, code}];
  result.errors.push_back(
      {folder, code, element_path(owner), first_error != nullptr ? first_error->message : std::string{}});
}

}  // namespace

SweepResult sweep_evaluations(std::span<const SweepDocument> documents, const stdlib::Cached& library,
                              Compiler& compiler) {
  SweepResult result;
  for (const SweepDocument& entry : documents) {
    for (Element* element : entry.document->elements_of_type(Types::MultiplicityRange)) {
      const auto& range = element->cast<MultiplicityRange>();
      auto [lower, upper] = multiplicity_bounds(range);
      for (const Expression* bound : {lower, upper}) {
        if (bound == nullptr) continue;
        ++result.bounds;
        record(result, entry.folder, range,
               compiler.evaluate_to_report(*bound, {.stdlib = &library, .allow_user_functions = false}));
      }
    }
    for (auto [kind, element] : entry.document->elements_with_subtypes(Types::Feature)) {
      const auto& feature = element->cast<Feature>();
      const Expression* value = value_expression(feature);
      if (value == nullptr || !model_level_evaluable(*value)) continue;
      ++result.values;
      record(result, entry.folder, feature, compiler.evaluate_to_report(*value, {.stdlib = &library}));
    }
  }
  return result;
}

}  // namespace norvex::sysml::vm

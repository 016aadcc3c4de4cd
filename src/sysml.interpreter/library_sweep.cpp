#include "sysml.interpreter/library_sweep.hpp"

#include "basic_parser/document.hpp"
#include "basic_parser/document_segment.hpp"
#include "sysml.interpreter/classification.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/expression_accessors.hpp"
#include "sysml.model/types/model_level_evaluable.hpp"

namespace norvex::sysml::vm {
namespace {

constexpr std::string_view library_root = "sysml.library/";

// The document's path below the library root, or its file name outside a library.
std::string relative_path(const BasicDocument& document) {
  std::string path{document.url().path()};
  if (auto root = path.find(library_root); root != std::string::npos)
    return path.substr(root + library_root.size());
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void record(SweepResult& result, const SweepDocument& document, const SweepEntry& entry,
            const EvaluationResult& outcome) {
  const Diagnostic* first_error = nullptr;
  for (const Diagnostic& d : outcome.report.diagnostics)
    if (d.severity == DiagnosticSeverity::error && first_error == nullptr) first_error = &d;
  if (outcome.value && first_error == nullptr) {
    ++result.counts[{document.folder, "ok"}];
    return;
  }
  std::string code = first_error != nullptr && first_error->code ? std::string{code_text(*first_error->code)}
                                                                 : std::string{"unknown"};
  ++result.counts[{document.folder, code}];
  // The place of the evaluated expression: a diagnostic may stand in another feature that it reads.
  const auto line =
      static_cast<std::uint32_t>(DocumentSegment::from_node(*entry.expression).range.start.line);
  result.errors.push_back({document.folder, code, document.file, line + 1, element_path(*entry.owner),
                           first_error != nullptr ? first_error->message : std::string{}});
}

// Whether the feature stands inside an expression (an argument or a body member): its value is
// evaluated as part of that expression, not alone.
bool inside_expression(const Feature& feature) {
  for (const Element* e = feature.parent_element(); e != nullptr; e = e->parent_element())
    if (e->is(Types::Expression)) return true;
  return false;
}

}  // namespace

std::string library_folder(const BasicDocument& document) {
  std::string path = relative_path(document);
  auto slash = path.find('/');
  return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

std::string library_file(const BasicDocument& document) { return relative_path(document); }

std::vector<SweepEntry> sweep_entries(std::span<const SweepDocument> documents,
                                      std::size_t* unevaluable_bounds) {
  std::vector<SweepEntry> entries;
  for (std::size_t index = 0; index < documents.size(); ++index) {
    const GeneratedDocument& document = *documents[index].document;
    for (Element* element : document.elements_of_type(Types::MultiplicityRange)) {
      const auto& range = element->cast<MultiplicityRange>();
      auto [lower, upper] = multiplicity_bounds(range);
      for (const Expression* bound : {lower, upper}) {
        if (bound == nullptr) continue;
        if (model_level_evaluable(*bound))
          entries.push_back({bound, &range, SweepKind::bound, index});
        else if (unevaluable_bounds != nullptr)
          ++*unevaluable_bounds;
      }
    }
    for (auto [kind, element] : document.elements_with_subtypes(Types::Feature)) {
      const auto& feature = element->cast<Feature>();
      const Expression* value = value_expression(feature);
      if (value != nullptr && model_level_evaluable(*value) && !inside_expression(feature))
        entries.push_back({value, &feature, SweepKind::value, index});
    }
  }
  return entries;
}

CompileOptions sweep_options(const SweepEntry& entry, const stdlib::Cached& library) {
  if (entry.kind == SweepKind::bound) return {.stdlib = &library, .allow_user_functions = false};
  const Element& scope = default_scope(*entry.expression);
  return {.scope = &scope, .stdlib = &library, .report_anchor = &scope};
}

SweepResult sweep_evaluations(std::span<const SweepDocument> documents, const stdlib::Cached& library,
                              Compiler& compiler) {
  SweepResult result;
  for (const SweepEntry& entry : sweep_entries(documents, &result.unevaluable_bounds)) {
    ++(entry.kind == SweepKind::bound ? result.bounds : result.values);
    record(result, documents[entry.document], entry,
           compiler.evaluate_to_report(*entry.expression, sweep_options(entry, library)));
  }
  return result;
}

}  // namespace norvex::sysml::vm

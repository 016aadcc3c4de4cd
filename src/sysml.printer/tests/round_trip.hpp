#pragma once
// The round trip of the printer: text is built into a model, printed with a printer of its language,
// built again and printed again. It keeps what the comparisons of the tests and of the fuzz target need,
// and the option sets that sweep every option away from its default.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "basic_parser/diagnostic.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/sexp.hpp"
#include "sysml.parser/document_builder.hpp"
#include "sysml.printer/model_printer.hpp"
#include "sysml.printer/tests/model_facts.hpp"

namespace norvex::sysml::testing {

struct BuiltText {
  basic_shared_document_t handle;
  DiagnosticList diagnostics;

  SysMLDocument& document() const { return static_cast<SysMLDocument&>(*handle.unsafe_get()); }
  const Namespace& root() const { return *document().root(); }
};

// Notes are attached to the model unless `notes` is false (as when documents are built for analysis).
inline BuiltText build_text(std::string_view text, bool kerml, bool notes = true) {
  BuiltText built;
  built.handle = create_document(text, kerml, false, BuildOptions{built.diagnostics.reporter(), notes});
  return built;
}

inline std::string print_model(const Element& root, bool kerml, const FormatOptions& format = {},
                               std::uint32_t line_width = 100) {
  ModelPrinterOptions options = ModelPrinter::default_options();
  options.format = format;
  ModelPrinter printer =
      kerml ? ModelPrinter::kerml(std::move(options)) : ModelPrinter::sysml(std::move(options));
  pprinter::PrinterConfig config;
  config.line_width = line_width;
  return print_to_string(root, printer, config);
}

template <class T>
struct IsPreserved : std::false_type {};
template <class T>
struct IsPreserved<FormatPreserved<T>> : std::true_type {};

template <class T>
T other_value(T value) {
  if constexpr (std::is_same_v<T, bool>) {
    return !value;
  } else {
    static_assert(format_value_count<T> >= 2);
    return static_cast<T>((static_cast<std::size_t>(value) + 1) % format_value_count<T>);
  }
}

// The default options with every `preserve` off: the fallbacks decide, as for a model without source text.
inline FormatOptions every_preserve_off() {
  FormatOptions options;
  visit_format_options(options, [](std::string_view, auto& field) {
    if constexpr (IsPreserved<std::decay_t<decltype(field)>>::value) field.preserve = false;
  });
  return options;
}

// Every field changed: a preserved field falls back to another value without looking at the source.
inline FormatOptions every_option_changed() {
  FormatOptions options;
  visit_format_options(options, [](std::string_view, auto& field) {
    using Field = std::decay_t<decltype(field)>;
    if constexpr (IsPreserved<Field>::value) {
      field = {other_value(field.fallback), false};
    } else {
      field = other_value(field);
    }
  });
  return options;
}

// Everything a round trip must keep: the dump, the facts of every element and the notes.
struct ModelSummary {
  std::string dump;
  std::vector<std::string> facts;
  std::size_t notes = 0;
};

inline ModelSummary summarize(const BuiltText& built) {
  ModelSummary summary;
  SexpOptions options;
  options.print_references = false;
  summary.dump = sexp(built.root(), options);
  collect_facts(built.root(), summary.facts);
  summary.notes = count_notes(built.root()) + count_reference_notes(built.document());
  return summary;
}

// The number of elements of each metaclass in the built model.
inline std::map<Types, std::size_t> metaclass_counts(const BuiltText& built) {
  std::map<Types, std::size_t> counts;
  count_metaclasses(built.root(), counts);
  return counts;
}

// The metaclasses whose counts differ, or nothing.
inline std::optional<std::string> count_difference(const std::map<Types, std::size_t>& before,
                                                   const std::map<Types, std::size_t>& after) {
  std::string text;
  auto a = before.begin();
  auto b = after.begin();
  while (a != before.end() || b != after.end()) {
    if (b == after.end() || (a != before.end() && a->first < b->first)) {
      text += fmt::format(" {}: {} -> 0", a->first, a->second);
      ++a;
    } else if (a == before.end() || b->first < a->first) {
      text += fmt::format(" {}: 0 -> {}", b->first, b->second);
      ++b;
    } else {
      if (a->second != b->second) text += fmt::format(" {}: {} -> {}", a->first, a->second, b->second);
      ++a;
      ++b;
    }
  }
  if (text.empty()) return std::nullopt;
  return "metaclass counts differ:" + text;
}

// The first difference between two summaries, or nothing.
inline std::optional<std::string> difference(const ModelSummary& a, const ModelSummary& b) {
  if (a.dump != b.dump) {
    // The first line that differs, with the line before it for context.
    std::size_t start = 0;
    std::size_t previous = 0;
    while (true) {
      const std::size_t end_a = a.dump.find('\n', start);
      const std::size_t end_b = b.dump.find('\n', start);
      const std::string_view line_a = std::string_view(a.dump).substr(start, end_a - start);
      const std::string_view line_b = std::string_view(b.dump).substr(start, end_b - start);
      if (line_a != line_b || end_a == std::string::npos || end_b == std::string::npos) {
        return fmt::format("dumps differ after '{}':\n  '{}'\nbecame\n  '{}'",
                           std::string_view(a.dump).substr(previous, start - previous), line_a, line_b);
      }
      previous = start;
      start = end_a + 1;
    }
  }
  if (a.notes != b.notes) return fmt::format("{} notes became {}", a.notes, b.notes);
  for (std::size_t i = 0; i < std::min(a.facts.size(), b.facts.size()); ++i) {
    if (a.facts[i] != b.facts[i])
      return fmt::format("element {}: '{}' became '{}'", i, a.facts[i], b.facts[i]);
  }
  if (a.facts.size() != b.facts.size())
    return fmt::format("{} elements became {}", a.facts.size(), b.facts.size());
  return std::nullopt;
}

}  // namespace norvex::sysml::testing

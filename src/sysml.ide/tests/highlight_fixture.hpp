#pragma once
// Documents built and linked by the real pipeline for the IDE feature tests and benchmarks (the shared
// data's among them), and the tokens of a document in a readable form ("text:type+modifier+...").

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "basic_ide/features/semantic_tokens.hpp"
#include "basic_parser/document_graph.hpp"
#include "basic_parser/executor.hpp"
#include "sysml.ide/semantic_highlighting.hpp"
#include "sysml.parser/document_builder.hpp"
#include "sysml.pipeline/make_pipeline.hpp"
#include "sysml.pipeline/tests/shared_models.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::ide::testing {

// Documents that stay built until the set goes; freed together since they refer to each other.
struct BuiltDocuments {
  std::vector<Ref<SysMLDocument>> documents;
  BuiltDocuments() = default;
  BuiltDocuments(BuiltDocuments&&) = default;
  BuiltDocuments& operator=(BuiltDocuments&&) = default;
  ~BuiltDocuments() {
    if (!documents.empty()) sysml::testing::untie(documents);
  }
};

// Builds and links the documents in one pipeline run.
inline BuiltDocuments build_documents(std::vector<Ref<SysMLDocument>> documents) {
  using namespace std::chrono_literals;
  BuiltDocuments out;
  out.documents = std::move(documents);
  auto handles = sysml::testing::handles_of(out.documents);
  auto schedule = make_pipeline()->schedule({handles, {}, {}, {}, std::make_shared<DocumentGraph>()}, {});
  if (!schedule) throw std::runtime_error("no schedule");
  Executor executor(2);
  auto future = executor.run(std::move(*schedule), {});
  if (future.wait_for(900s) != std::future_status::ready) throw std::runtime_error("the run did not end");
  ExecutionResult result = future.get();
  if (result.exception) throw std::runtime_error("the run threw");
  return out;
}

// One document of the given language built from text alone.
inline BuiltDocuments build_text(const std::string& text, std::string_view extension = ".sysml") {
  std::vector<Ref<SysMLDocument>> documents;
  documents.push_back(sysml::testing::model_document(std::filesystem::path("/test/model").concat(extension),
                                                     text, DocumentTier::Project));
  return build_documents(std::move(documents));
}

// The standard library and every model of the shared data in one run, once per process.
inline const BuiltDocuments& shared_documents() {
  static const BuiltDocuments built = [] {
    const std::filesystem::path shared = NORVEX_SHARED_DATA;
    auto documents = sysml::testing::model_documents(shared / "sysml.library", DocumentTier::StandardLibrary);
    for (auto& document : sysml::testing::model_documents(shared / "models", DocumentTier::Project))
      documents.push_back(std::move(document));
    return build_documents(std::move(documents));
  }();
  return built;
}

inline ::norvex::ide::BasicSemanticHighlighter highlighter_for(const BasicDocument& document) {
  return document.language() == kerml_language_id() ? kerml_semantic_highlighter()
                                                    : sysml_semantic_highlighter();
}

inline std::string_view type_name(std::uint64_t type) {
  static constexpr std::string_view names[] = {
      "namespace", "type",     "class",      "enum",   "interface", "struct",   "typeParameter", "parameter",
      "variable",  "property", "enumMember", "event",  "function",  "method",   "macro",         "keyword",
      "modifier",  "comment",  "string",     "number", "regexp",    "operator", "decorator"};
  return type < std::size(names) ? names[type] : std::string_view("?");
}

inline std::string modifier_names(::norvex::ide::SemanticTokenModifiersSet modifiers) {
  static constexpr std::string_view names[] = {"declaration",   "definition",    "readonly", "static",
                                               "deprecated",    "abstract",      "async",    "modification",
                                               "documentation", "defaultLibrary"};
  std::string out;
  for (std::size_t bit = 0; bit < std::size(names); ++bit)
    if ((modifiers.value() >> bit & 1) != 0) out += fmt::format("+{}", names[bit]);
  return out;
}

// "text:type+modifiers" for each token of a single-line UTF-8 result.
inline std::vector<std::string> describe(std::span<const ::norvex::ide::AbsoluteSemanticToken> tokens,
                                         std::string_view text) {
  std::vector<std::size_t> line_starts{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') line_starts.push_back(i + 1);
  std::vector<std::string> out;
  for (const auto& token : tokens) {
    const std::size_t start = line_starts.at(token.line) + token.character;
    out.push_back(fmt::format("{}:{}{}", text.substr(start, token.length), type_name(token.type),
                              modifier_names(token.modifiers)));
  }
  return out;
}

}  // namespace norvex::sysml::ide::testing

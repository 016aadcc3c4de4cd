#pragma once
// The shared data as documents for the linker's corpus test, program and benchmark: every KerML and SysML
// file below a directory built into a document with a file URL and tracked references, its exports
// collected; and the counts of what linking did to a document's references.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "basic_parser/diagnostic.hpp"
#include "languageserver.documents/text_document.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/document_factories.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.parser/document_builder.hpp"

namespace norvex::sysml::testing {

inline std::vector<std::filesystem::path> model_files(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    const auto extension = entry.path().extension();
    if (entry.is_regular_file() && (extension == ".kerml" || extension == ".sysml"))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Builds the text into a new document under the URL (".kerml" URLs are KerML) and collects its exports;
// syntax problems go to `syntax`.
inline Ref<SysMLDocument> build_text_document(const boost::urls::url& url, std::string_view text,
                                              DocumentTier tier, ReferenceTracking tracking,
                                              DiagnosticList& syntax) {
  const bool kerml = std::string_view(url.buffer()).ends_with(".kerml");
  DocumentOptions options;
  options.url = url;
  options.language = kerml ? kerml_language_id() : sysml_language_id();
  options.reference_tracking = tracking;
  options.tier = tier;
  Ref<SysMLDocument> document = make_document_st(std::move(options));
  document->set_text_document(
      make_text_document_st(TextDocumentData{url, document->language(), std::pmr::string(text), 0, nullptr}));
  build_model(Ref<BasicDocument>(document), kerml, BuildOptions{syntax.reporter(), false});
  collect_exports(*document);
  return document;
}

// Builds the file into a new document of the tier with tracked references.
inline Ref<SysMLDocument> load_document(const std::filesystem::path& path, DocumentTier tier,
                                        DiagnosticList& syntax) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  boost::urls::url url("file://");
  url.set_path(path.string());
  return build_text_document(url, text.str(), tier, ReferenceTracking::Records, syntax);
}

inline std::vector<Ref<SysMLDocument>> load_documents(const std::filesystem::path& directory,
                                                      DocumentTier tier, DiagnosticList& syntax) {
  std::vector<Ref<SysMLDocument>> documents;
  for (const auto& path : model_files(directory)) documents.push_back(load_document(path, tier, syntax));
  return documents;
}

// Processes the messages between the documents (and the placeholders) until none is left.
inline void settle(const std::vector<Ref<SysMLDocument>>& documents,
                   const std::vector<Ref<SysMLDocument>>& others = {}) {
  for (bool busy = true; busy;) {
    busy = placeholder_document()->messages().drain() != 0;
    for (const auto* group : {&documents, &others})
      for (const auto& document : *group) busy |= document->messages().drain() != 0;
  }
}

// Frees documents that refer to each other or to `others`: once every pending message is processed,
// resets their references, clears their models (which drops the links between documents) and processes
// the messages that this sends.
inline void untie(const std::vector<Ref<SysMLDocument>>& documents,
                  const std::vector<Ref<SysMLDocument>>& others = {}) {
  settle(documents, others);
  for (const auto& document : documents) document->reset_references();
  for (const auto& document : documents) document->clear();
  settle(documents, others);
}

struct LinkCounts {
  std::size_t references = 0;
  std::size_t resolved = 0;
  std::size_t failed = 0;
  std::size_t not_attempted = 0;

  LinkCounts& operator+=(const LinkCounts& other) {
    references += other.references;
    resolved += other.resolved;
    failed += other.failed;
    not_attempted += other.not_attempted;
    return *this;
  }
};

inline LinkCounts count_references(const BasicDocument& document) {
  LinkCounts counts;
  if (document.parse_result() == nullptr) return counts;
  for (const Reference& reference : document.parse_result()->references) {
    ++counts.references;
    if (std::holds_alternative<ReferenceResolved>(reference.state))
      ++counts.resolved;
    else if (std::holds_alternative<ReferenceFailed>(reference.state))
      ++counts.failed;
    else
      ++counts.not_attempted;
  }
  return counts;
}

}  // namespace norvex::sysml::testing

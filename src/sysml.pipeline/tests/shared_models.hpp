#pragma once
// Model documents for the pipeline's tests and benchmark: every ".kerml" and ".sysml" file below a folder
// of the shared data, read in place, as multithreaded documents with their text, in path order. The file
// list and `untie` (which frees linked documents) are the linker's.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fs/paths.hpp"
#include "languageserver.documents/text_document.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.model/document.hpp"
#include "sysml.parser/document_builder.hpp"

namespace norvex::sysml::testing {

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// A new, unbuilt document of the file's language holding `text`.
inline Ref<SysMLDocument> model_document(const std::filesystem::path& path, const std::string& text,
                                         DocumentTier tier) {
  const StringID& language = path.extension() == ".kerml" ? kerml_language_id() : sysml_language_id();
  boost::urls::url url;
  fs::path_to_file_url(url, path.string());
  DocumentOptions options;
  options.url = url;
  options.language = language;
  options.tier = tier;
  Ref<SysMLDocument> document = make_document_mt(std::move(options));
  document->set_text_document(
      make_text_document_mt(TextDocumentData{url, language, std::pmr::string(text), 0, nullptr}));
  return document;
}

inline std::vector<Ref<SysMLDocument>> model_documents(const std::filesystem::path& root, DocumentTier tier) {
  std::vector<Ref<SysMLDocument>> documents;
  for (const auto& path : model_files(root)) documents.push_back(model_document(path, read_text(path), tier));
  return documents;
}

inline std::vector<basic_shared_document_t> handles_of(const std::vector<Ref<SysMLDocument>>& documents) {
  std::vector<basic_shared_document_t> handles;
  handles.reserve(documents.size());
  for (const auto& document : documents) handles.push_back(make_shared_document(*document));
  return handles;
}

}  // namespace norvex::sysml::testing

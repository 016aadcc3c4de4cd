#pragma once
// A small standard library made of texts, for fuzz targets and tests that link against one: each text
// built into a library-tier document with tracked references, indexed, all linked and their messages
// processed.

#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "basic_parser/diagnostic.hpp"
#include "basic_parser/static_index.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"

namespace norvex::sysml::testing {

struct TextLibrary {
  // (URL, text) pairs; syntax problems of the texts go to `syntax`.
  TextLibrary(std::initializer_list<std::pair<std::string_view, std::string_view>> files,
              DiagnosticList& syntax) {
    for (const auto& [url, text] : files) {
      documents.push_back(build_text_document(boost::urls::url(url), text, DocumentTier::StandardLibrary,
                                              ReferenceTracking::Records, syntax));
      index->insert(*documents.back());
    }
    Linker linker(index, nullptr);
    for (const auto& document : documents) linker.link_references({}, *document, {});
    settle(documents);
  }

  std::shared_ptr<StaticIndex> index = std::make_shared<StaticIndex>();
  std::vector<Ref<SysMLDocument>> documents;
};

}  // namespace norvex::sysml::testing

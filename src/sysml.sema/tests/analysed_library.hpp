#pragma once
// The real standard library, loaded, indexed, cached and analysed once per process, for the fuzz targets
// that build model text against it (they link no test framework).

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.sema/worker.hpp"
#include "sysml.stdlib/cached.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::testing {

struct AnalysedLibrary {
  DiagnosticList syntax;
  std::vector<Ref<SysMLDocument>> documents;
  std::shared_ptr<StaticIndex> index = std::make_shared<StaticIndex>();
  std::shared_ptr<stdlib::Cached> cache;
};

// Built on first use and kept for the life of the process.
inline AnalysedLibrary& analysed_library() {
  static AnalysedLibrary* shared = [] {
    auto* lib = new AnalysedLibrary();
    lib->documents = load_documents(std::filesystem::path(NORVEX_SHARED_DATA) / "sysml.library",
                                    DocumentTier::StandardLibrary, lib->syntax);
    for (const auto& document : lib->documents) lib->index->insert(*document);
    lib->cache = std::make_shared<stdlib::Cached>(*lib->index);
    Linker linker(lib->index, lib->cache);
    std::vector<Ref<BasicDocument>> batch(lib->documents.begin(), lib->documents.end());
    AstWorker().resolve({&linker, lib->cache.get(), SemaReporter::discard()}, batch);
    return lib;
  }();
  return *shared;
}

// The text built, linked and analysed against the library as a new untracked document.
inline BuildFromTextResult build_against_library(std::string_view text) {
  const AnalysedLibrary& lib = analysed_library();
  BuildFromTextOptions options;
  options.index = lib.index;
  options.cache = lib.cache;
  return build_from_text(options, text);
}

}  // namespace norvex::sysml::testing

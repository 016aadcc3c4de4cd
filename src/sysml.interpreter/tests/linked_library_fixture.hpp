#pragma once
// Models built from text and linked against the real standard library, shared by the tests of the
// interpreter: the library is loaded, indexed and linked once per suite, and the cache the compiler
// reads is the one filled from the library's index.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.linker/tests/link_fixture.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.stdlib/cached.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::vm {

class LinkedLibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    library = new std::vector<Ref<SysMLDocument>>(sysml::testing::load_documents(
        std::filesystem::path(NORVEX_SHARED_DATA) / "sysml.library", DocumentTier::StandardLibrary, *syntax));
    index = std::make_shared<StaticIndex>();
    for (const auto& document : *library) index->insert(*document);
    cache = std::make_shared<stdlib::Cached>(*index);
    linker = new Linker(index, cache);
    sysml::testing::CollectedDiagnostics ignored;
    for (const auto& document : *library) linker->link_references(ignored.reporter(), *document, {});
    sysml::testing::settle(*library);
  }

  static void TearDownTestSuite() {
    delete linker;
    cache.reset();
    index->clear();
    index.reset();
    sysml::testing::untie(*library);
    delete library;
  }

  void TearDown() override { sysml::testing::untie(documents, *library); }

  // Builds and links a document; link problems fail the test unless the caller collects them.
  SysMLDocument& build(std::string_view text, std::vector<std::string>* link_lines = nullptr,
                       std::string_view context = {}) {
    auto url = fmt::format("memory://model{}.sysml", documents.size());
    documents.push_back(sysml::testing::build_document(url, std::string(text)));
    SysMLDocument& document = *documents.back();
    sysml::testing::CollectedDiagnostics diagnostics;
    linker->link_references(diagnostics.reporter(), document, {});
    sysml::testing::settle(documents, *library);
    if (link_lines != nullptr)
      *link_lines = diagnostics.lines;
    else
      for (const auto& line : diagnostics.lines) ADD_FAILURE() << context << ": " << line;
    return document;
  }

  // The member of the latest document's first package with that name, or of a member given as a
  // path "a::b".
  const Element* find(std::string_view path) const {
    const Element* scope = documents.back()->root()->children().related_elements()[0];
    while (scope != nullptr) {
      auto split = path.find("::");
      std::string_view name = path.substr(0, split);
      const Element* next = nullptr;
      for (const Element* member : scope->cast<Namespace>().children().related_elements())
        if (member != nullptr && member->name() && member->name()->view() == name) next = member;
      if (split == std::string_view::npos) return next;
      scope = next;
      path.remove_prefix(split + 2);
    }
    return nullptr;
  }

  static inline DiagnosticList* syntax = new DiagnosticList();
  static inline std::vector<Ref<SysMLDocument>>* library = nullptr;
  static inline std::shared_ptr<StaticIndex> index;
  static inline std::shared_ptr<stdlib::Cached> cache;
  static inline Linker* linker = nullptr;

  std::vector<Ref<SysMLDocument>> documents;
};

}  // namespace norvex::sysml::vm

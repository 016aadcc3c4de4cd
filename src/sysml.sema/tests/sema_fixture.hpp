#pragma once
// The standard library, built and analysed once per test program, and documents built from text that
// are analysed against it: each test's documents join a copy of the library's index, are analysed as one
// batch, and are described by their dump (implied relationships marked), their implied supertypes and the
// diagnostics of the run as one-line texts.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/link_fixture.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/reference_errors.hpp"
#include "sysml.model/sexp.hpp"
#include "sysml.model/type_members.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.sema/reset.hpp"
#include "sysml.sema/worker.hpp"
#include "sysml.stdlib/cached.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::testing {

struct Library {
  DiagnosticList syntax;
  std::vector<Ref<SysMLDocument>> documents;
  std::shared_ptr<StaticIndex> index = std::make_shared<StaticIndex>();
  std::shared_ptr<stdlib::Cached> cache;
  std::vector<std::string> diagnostics;
};

// Diagnostics of a run as "document:row:column code: message" (document = position in the batch).
struct SemaDiagnostics {
  std::vector<std::string> lines;

  SemaReporter reporter() {
    return SemaReporter{this, [](void* data, std::uint32_t document, DiagnosticArgs& args,
                                 fmt::string_view format, fmt::format_args arguments) {
                          const Diagnostic diagnostic = args.to_diagnostic(format, arguments);
                          std::string line = fmt::format("{}:{}", document, describe(diagnostic));
                          for (const auto& related : diagnostic.related_information)
                            line += fmt::format(" [{}]", related.message);
                          static_cast<SemaDiagnostics*>(data)->lines.push_back(std::move(line));
                        }};
  }
};

// The standard library, analysed as one batch; shared by every test of the program.
inline Library& library() {
  static Library* shared = [] {
    auto* lib = new Library();
    lib->documents = load_documents(std::filesystem::path(NORVEX_SHARED_DATA) / "sysml.library",
                                    DocumentTier::StandardLibrary, lib->syntax);
    for (const auto& document : lib->documents) lib->index->insert(*document);
    lib->cache = std::make_shared<stdlib::Cached>(*lib->index);
    Linker linker(lib->index, lib->cache);
    SemaDiagnostics diagnostics;
    std::vector<Ref<BasicDocument>> batch(lib->documents.begin(), lib->documents.end());
    AstWorker().resolve(ResolveContext{&linker, lib->cache.get(), diagnostics.reporter()}, batch);
    lib->diagnostics = std::move(diagnostics.lines);
    return lib;
  }();
  return *shared;
}

// The element that the names lead to from the document's root, through owned members; null when none.
inline Element* find(const SysMLDocument& document, std::string_view path) {
  Element* current = static_cast<Element*>(document.root_node_ptr());
  std::size_t start = 0;
  while (current != nullptr && start <= path.size()) {
    const std::size_t end = std::min(path.find("::", start), path.size());
    const std::string_view name = path.substr(start, end - start);
    auto* ns = current->try_cast<Namespace>();
    Element* next = nullptr;
    if (ns != nullptr) {
      const auto& children = ns->children();
      for (std::size_t i = 0; i < children.size() && next == nullptr; ++i) {
        Element* member = children.related_elements()[i];
        if (member != nullptr && member->parent_element() == &children.relationship(i) && member->name() &&
            member->name()->view() == name)
          next = member;
      }
    }
    current = next;
    start = end + 2;
  }
  return current;
}

// "Kind qualified::name" for each implied heritage entry of the type, in order.
inline std::vector<std::string> implied_supertypes(const Element* element) {
  std::vector<std::string> out;
  const auto* type = element != nullptr ? element->try_cast<Type>() : nullptr;
  if (type == nullptr) return {"<no type>"};
  const auto& heritage = type->heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i) {
    if (!heritage.relationship(i).is_implied()) continue;
    const Element* general = heritage.related_elements()[i];
    out.push_back(fmt::format("{} {}", heritage.relationship_types()[i],
                              general != nullptr ? element_path(*general) : std::string("<none>")));
  }
  return out;
}

class SemaTest : public norvex::testing::ContractCapture {
 protected:
  // Builds a document of the text and indexes it with the library's names.
  SysMLDocument& add(std::string_view url, std::string_view text) {
    documents.push_back(build_document(url, text));
    index->insert(*documents.back());
    return *documents.back();
  }

  // Analyses the test's documents as one batch; returns the run's diagnostics.
  std::vector<std::string> analyse(std::stop_token stop = {}) { return analyse(documents, std::move(stop)); }
  std::vector<std::string> analyse(std::span<const Ref<SysMLDocument>> only, std::stop_token stop = {}) {
    SemaDiagnostics diagnostics;
    std::vector<Ref<BasicDocument>> batch(only.begin(), only.end());
    worker.resolve(ResolveContext{&linker, cache.get(), diagnostics.reporter()}, batch, std::move(stop));
    return diagnostics.lines;
  }

  static std::string dump(const SysMLDocument& document) {
    SexpOptions options;
    options.print_references = true;
    return sexp(static_cast<const Element&>(document.root_node()), options);
  }

  void TearDown() override {
    index->clear();
    untie(documents, library().documents);
    ContractCapture::TearDown();
  }

  std::shared_ptr<StaticIndex> index = library().index->clone();
  std::shared_ptr<stdlib::Cached> cache = library().cache;
  Linker linker{index, cache};
  AstWorker worker;
  std::vector<Ref<SysMLDocument>> documents;
};

}  // namespace norvex::sysml::testing

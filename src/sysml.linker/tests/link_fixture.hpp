#pragma once
// Documents built from text for the linker's tests: each one has a URL, tracks its references and, once
// built, exports its public top-level names into the fixture's static index. Linking reports into a list
// of one-line diagnostics; `outcomes` prints every reference of a document with what became of it.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "basic_parser/diagnostic.hpp"
#include "basic_parser/static_index.hpp"
#include "languageserver.documents/text_document.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/document_factories.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.parser/document_builder.hpp"
#include "sysml.stdlib/cached.hpp"
#include "testing/contract_capture.hpp"

namespace norvex::sysml::testing {

// One diagnostic as "row:column code: message", 1-based, at the start of its segment.
inline std::string describe(const Diagnostic& diagnostic) {
  return fmt::format(
      "{}:{} {}: {}", diagnostic.segment.range.start.line + 1, diagnostic.segment.range.start.character + 1,
      diagnostic.code ? code_text(*diagnostic.code) : std::string_view("?"), diagnostic.message);
}

struct CollectedDiagnostics {
  std::vector<std::string> lines;
  std::vector<ReferenceID> references;

  LinkReporter reporter() {
    return LinkReporter{this, [](void* context, ReferenceID reference, DiagnosticArgs& args,
                                 fmt::string_view format, fmt::format_args arguments) {
                          auto& self = *static_cast<CollectedDiagnostics*>(context);
                          self.lines.push_back(describe(args.to_diagnostic(format, arguments)));
                          self.references.push_back(reference);
                        }};
  }
};

// Builds a document of the text under the URL; a syntax problem fails the test.
inline Ref<SysMLDocument> build_document(std::string_view url, std::string_view text,
                                         DocumentTier tier = DocumentTier::Project,
                                         ReferenceTracking tracking = ReferenceTracking::Records) {
  DiagnosticList syntax;
  auto document = build_text_document(boost::urls::url(url), text, tier, tracking, syntax);
  for (const auto& diagnostic : syntax.diagnostics()) ADD_FAILURE() << url << ": " << describe(diagnostic);
  return document;
}

// The reference's name parts joined by "::".
inline std::string written_name(const BasicDocument& document, const Reference& reference) {
  std::string out;
  for (std::uint32_t i = reference.first_segment; i < reference.end_segment; ++i)
    out += (out.empty() ? "" : "::") + std::string(document.parse_result()->segments[i].name.view());
  return out;
}

// "name -> target" for a resolved reference, "name failed at part" or "name not attempted".
inline std::vector<std::string> outcomes(const BasicDocument& document) {
  std::vector<std::string> lines;
  for (const Reference& reference : document.parse_result()->references) {
    const std::string name = written_name(document, reference);
    if (const auto* resolved = std::get_if<ReferenceResolved>(&reference.state))
      lines.push_back(fmt::format("{} -> {}", name, static_cast<const Element&>(*resolved->target)));
    else if (const auto* failed = std::get_if<ReferenceFailed>(&reference.state))
      lines.push_back(fmt::format("{} failed at {}", name,
                                  reference.first_segment < reference.end_segment
                                      ? document.parse_result()->segments[failed->segment.raw].name.view()
                                      : std::string_view("<none>")));
    else
      lines.push_back(fmt::format("{} not attempted", name));
  }
  return lines;
}

class LinkTest : public norvex::testing::ContractCapture {
 protected:
  // Builds, exports and indexes a document.
  SysMLDocument& add(std::string_view url, std::string_view text, DocumentTier tier = DocumentTier::Project,
                     ReferenceTracking tracking = ReferenceTracking::Records) {
    documents.push_back(build_document(url, text, tier, tracking));
    index->insert(*documents.back());
    return *documents.back();
  }

  // Links the document and returns the diagnostics it reported.
  std::vector<std::string> link(SysMLDocument& document) {
    CollectedDiagnostics diagnostics;
    linker.link_references(diagnostics.reporter(), document, {});
    return diagnostics.lines;
  }

  // Processes the messages between the fixture's documents until none is left.
  void settle() { testing::settle(documents); }

  void TearDown() override {
    // Documents that refer to each other hold references on each other: untie them, so that each is freed
    // with the fixture.
    index->clear();
    untie(documents);
    ContractCapture::TearDown();
  }

  std::shared_ptr<StaticIndex> index = std::make_shared<StaticIndex>();
  std::vector<Ref<SysMLDocument>> documents;
  Linker linker{index, nullptr};
};

}  // namespace norvex::sysml::testing

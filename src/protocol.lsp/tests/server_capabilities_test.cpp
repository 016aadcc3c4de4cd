// The server capabilities and the initialize result: JSON in, then the error or the JSON written
// back; and the key order of a capability set with every member announced.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>
#include <string>
#include <vector>

#include "protocol.lsp/records.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;
using Capabilities = ServerCapabilities<LSPAny>;
using Result = InitializeResult<LSPAny>;

TEST(ServerCapabilities, ProviderShapes) {
  run_cases({
      written<Capabilities>("empty: experimental reads as null", "{}", R"({"experimental":null})"),
      written<Capabilities>("null members are not announced",
                            R"({"hoverProvider":null,"completionProvider":null,"experimental":null})", "{}"),
      same<Capabilities>("flags", R"({"hoverProvider":false,"declarationProvider":true,"experimental":1})"),
      fails<Capabilities>("a number is no flag", R"({"hoverProvider":1})", error::exhausted_variants),
      same<Capabilities>("options", R"({"hoverProvider":{"workDoneProgress":true},"experimental":1})"),
      // An object is the options whenever the options read it: the registration members are dropped.
      written<Capabilities>(
          "registration options read as options",
          R"({"declarationProvider":{"workDoneProgress":true,"documentSelector":null,"id":"d"},"experimental":1})",
          R"({"declarationProvider":{"workDoneProgress":true},"experimental":1})"),
      same<Capabilities>("sync by kind", R"({"textDocumentSync":2,"experimental":1})"),
      same<Capabilities>("sync by options",
                         R"({"textDocumentSync":{"openClose":true,"change":2},"experimental":1})"),
      fails<Capabilities>("sync by a flag", R"({"textDocumentSync":true})", error::exhausted_variants),
      same<Capabilities>(
          "semantic tokens",
          R"({"semanticTokensProvider":{"legend":{"tokenTypes":[],"tokenModifiers":[]},"full":true},"experimental":1})"),
      fails<Capabilities>("semantic tokens without legend", R"({"semanticTokensProvider":{}})",
                          error::exhausted_variants),
      same<Capabilities>(
          "optional options",
          R"({"completionProvider":{},"executeCommandProvider":{"commands":["a"]},"experimental":1})"),
      fails<Capabilities>("execute command without commands", R"({"executeCommandProvider":{}})",
                          invalid_argument),
      written<Capabilities>("an unknown encoding is written as unknown",
                            R"({"positionEncoding":"utf-7","experimental":1})",
                            R"({"positionEncoding":"unknown","experimental":1})"),
      fails<Capabilities>("a numeric encoding", R"({"positionEncoding":8})", error::not_string),
      same<Capabilities>(
          "a workspace",
          R"({"workspace":{"workspaceFolders":{"supported":true,"changeNotifications":true}},"experimental":{"x":[1]}})"),
      fails<Capabilities>("an array", "[]", invalid_argument),
      written<Result>("no capabilities: the default set", "{}", R"({"capabilities":{}})"),
      fails<Result>("null capabilities", R"({"capabilities":null})", invalid_argument),
      same<Result>(
          "a server",
          R"({"capabilities":{"hoverProvider":true,"experimental":1},"serverInfo":{"name":"norvex","version":"1"}})"),
      fails<Result>("a server without name", R"({"capabilities":{},"serverInfo":{}})", invalid_argument),
  });
}

TEST(ServerCapabilities, EveryMemberInTableOrder) {
  Capabilities capabilities;
  capabilities.positionEncoding = PositionEncodingKind::UTF16;
  capabilities.textDocumentSync = TextDocumentSyncKind::Incremental;
  capabilities.notebookDocumentSync = NotebookDocumentSyncOptions{};
  capabilities.completionProvider.emplace();
  capabilities.hoverProvider = true;
  capabilities.signatureHelpProvider.emplace();
  capabilities.declarationProvider = true;
  capabilities.definitionProvider = true;
  capabilities.typeDefinitionProvider = true;
  capabilities.implementationProvider = true;
  capabilities.referencesProvider = true;
  capabilities.documentHighlightProvider = true;
  capabilities.documentSymbolProvider = true;
  capabilities.codeActionProvider = true;
  capabilities.codeLensProvider.emplace();
  capabilities.documentLinkProvider.emplace();
  capabilities.colorProvider = true;
  capabilities.workspaceSymbolProvider = true;
  capabilities.documentFormattingProvider = true;
  capabilities.documentRangeFormattingProvider = true;
  capabilities.documentOnTypeFormattingProvider.emplace();
  capabilities.renameProvider = true;
  capabilities.foldingRangeProvider = true;
  capabilities.selectionRangeProvider = true;
  capabilities.executeCommandProvider.emplace();
  capabilities.callHierarchyProvider = true;
  capabilities.linkedEditingRangeProvider = true;
  capabilities.semanticTokensProvider = SemanticTokensOptions{};
  capabilities.monikerProvider = true;
  capabilities.typeHierarchyProvider = true;
  capabilities.inlineValueProvider = true;
  capabilities.inlayHintProvider = true;
  capabilities.diagnosticProvider = DiagnosticOptions{};
  capabilities.workspace.emplace();
  capabilities.experimental.emplace(1);
  const boost::json::value written = boost::json::value_from(capabilities);
  std::vector<std::string> keys;
  for (const auto& member : written.as_object()) keys.emplace_back(member.key());
  const std::vector<std::string> order = {"positionEncoding",
                                          "textDocumentSync",
                                          "notebookDocumentSync",
                                          "completionProvider",
                                          "hoverProvider",
                                          "signatureHelpProvider",
                                          "declarationProvider",
                                          "definitionProvider",
                                          "typeDefinitionProvider",
                                          "implementationProvider",
                                          "referencesProvider",
                                          "documentHighlightProvider",
                                          "documentSymbolProvider",
                                          "codeActionProvider",
                                          "codeLensProvider",
                                          "documentLinkProvider",
                                          "colorProvider",
                                          "workspaceSymbolProvider",
                                          "documentFormattingProvider",
                                          "documentRangeFormattingProvider",
                                          "documentOnTypeFormattingProvider",
                                          "renameProvider",
                                          "foldingRangeProvider",
                                          "selectionRangeProvider",
                                          "executeCommandProvider",
                                          "callHierarchyProvider",
                                          "linkedEditingRangeProvider",
                                          "semanticTokensProvider",
                                          "monikerProvider",
                                          "typeHierarchyProvider",
                                          "inlineValueProvider",
                                          "inlayHintProvider",
                                          "diagnosticProvider",
                                          "workspace",
                                          "experimental"};
  EXPECT_EQ(keys, order);
  EXPECT_EQ(written.at("positionEncoding"), "utf-16");
  EXPECT_EQ(written.at("textDocumentSync"), 2);
  EXPECT_EQ(written.at("experimental"), 1);
  // What is written reads back to the same JSON.
  const auto read = boost::json::try_value_to<Capabilities>(written);
  ASSERT_TRUE(read);
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(*read)), boost::json::serialize(written));
}

}  // namespace
}  // namespace norvex::protocol::lsp

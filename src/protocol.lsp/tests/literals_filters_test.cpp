// Nested literal records, filters, content changes and the first request parameters: JSON in, then
// the error or the JSON written back.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value_to.hpp>
#include <cstddef>
#include <variant>

#include "protocol.lsp/records.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

template <class Variant>
std::size_t alternative(const char* input) {
  const auto read = boost::json::try_value_to<Variant>(boost::json::parse(input));
  EXPECT_TRUE(read) << input;
  return read ? read->index() : std::variant_npos;
}

TEST(LiteralAndFilterRecords, ReadAndWriteBack) {
  run_cases({
      same<TextDocumentFilter>("a language", R"({"language":"sysml"})"),
      written<TextDocumentFilter>("all three members, in order",
                                  R"({"pattern":"*.sysml","scheme":"file","language":"sysml"})",
                                  R"({"language":"sysml","scheme":"file","pattern":"*.sysml"})"),
      same<TextDocumentFilter>("a scheme and a pattern", R"({"scheme":"file","pattern":"**/*.sysml"})"),
      written<TextDocumentFilter>("a null language falls to the pattern filter",
                                  R"({"language":null,"pattern":"*.kerml"})", R"({"pattern":"*.kerml"})"),
      fails<TextDocumentFilter>("empty", "{}", error::exhausted_variants),
      fails<TextDocumentFilter>("a numeric language", R"({"language":1})", error::exhausted_variants),
      fails<TextDocumentFilter>("a numeric scheme", R"({"language":"sysml","scheme":1})",
                                error::exhausted_variants),
      same<NotebookDocumentFilter>("a notebook type", R"({"notebookType":"nb"})"),
      same<MarkedString>("a string", R"("part p;")"),
      same<MarkedString>("a language string", R"({"language":"sysml","value":"part p;"})"),
      fails<MarkedString0>("no value", R"({"language":"sysml"})", invalid_argument),
      same<PrepareRenameResult1>("a default behaviour", R"({"defaultBehavior":true})"),
      fails<PrepareRenameResult1>("null behaviour", R"({"defaultBehavior":null})", error::not_bool),
      fails<GeneralClientCapabilitiesStaleRequestSupport>("no retry list", R"({"cancel":true})",
                                                          invalid_argument),
      same<GeneralClientCapabilitiesStaleRequestSupport>("an empty retry list",
                                                         R"({"cancel":true,"retryOnContentModified":[]})"),
      written<WorkspaceSymbolClientCapabilitiesSymbolKind>("no value set", R"({"valueSet":null})", "{}"),
      same<WorkspaceSymbolClientCapabilitiesSymbolKind>("an empty value set", R"({"valueSet":[]})"),
      same<WorkspaceSymbolClientCapabilitiesSymbolKind>("undefined kinds kept", R"({"valueSet":[1,26,99]})"),
      fails<WorkspaceSymbolClientCapabilitiesSymbolKind>("above one byte", R"({"valueSet":[256]})",
                                                         error::not_exact),
      fails<WorkspaceSymbolClientCapabilitiesSymbolKind>("no array", R"({"valueSet":"x"})", error::not_array),
      written<FoldingRangeClientCapabilitiesFoldingRangeKind>(
          "a custom kind reads as comment", R"({"valueSet":["comment","region","custom"]})",
          R"({"valueSet":["comment","region","comment"]})"),
      written<CodeActionClientCapabilitiesCodeActionLiteralSupportCodeActionKind>(
          "a sub-kind reads as the empty kind", R"({"valueSet":["quickfix","refactor.move"]})",
          R"({"valueSet":["quickfix",""]})"),
      fails<CodeActionClientCapabilitiesCodeActionLiteralSupportCodeActionKind>("empty", "{}",
                                                                                invalid_argument),
      written<SemanticTokensClientCapabilitiesRequestsRange>("any object", R"({"extra":1})", "{}"),
      fails<SemanticTokensClientCapabilitiesRequestsRange>("true", "true", invalid_argument),
      written<_InitializeParamsClientInfo>("version null", R"({"name":"client","version":null})",
                                           R"({"name":"client"})"),
      fails<_InitializeParamsClientInfo>("no name", R"({"version":"1.0"})", invalid_argument),
      written<DocumentColorParams>("null token",
                                   R"({"textDocument":{"uri":"file:///a"},"workDoneToken":null})",
                                   R"({"textDocument":{"uri":"file:///a"}})"),
      written<DocumentColorParams>(
          "tokens first",
          R"({"textDocument":{"uri":"file:///a"},"partialResultToken":"p1","workDoneToken":7})",
          R"({"workDoneToken":7,"partialResultToken":"p1","textDocument":{"uri":"file:///a"}})"),
      fails<DocumentColorParams>("no text document", "{}", invalid_argument),
      fails<DocumentColorParams>("a boolean token",
                                 R"({"textDocument":{"uri":"file:///a"},"workDoneToken":true})",
                                 error::exhausted_variants),
      same<FoldingRangeParams>("a folding request", R"({"textDocument":{"uri":"file:///a"}})"),
      same<SemanticTokensOptionsFull>("delta empty", "{}"),
      same<SemanticTokensOptionsFull>("delta false", R"({"delta":false})"),
      same<DidChangeWorkspaceFoldersParams>(
          "a change", R"({"event":{"added":[{"uri":"file:///w","name":"w"}],"removed":[]}})"),
      same<ConfigurationParams>("items", R"({"items":[{"section":"sysml"},{}]})"),
      same<NotebookDocumentSyncOptionsNotebookSelector0Cells>("a cell language", R"({"language":"sysml"})"),
      same<CompletionClientCapabilitiesCompletionItemInsertTextModeSupport>("modes", R"({"valueSet":[1,2]})"),
  });
  EXPECT_EQ(alternative<TextDocumentFilter>(R"({"language":"sysml","scheme":"file"})"), 0U);
  EXPECT_EQ(alternative<TextDocumentFilter>(R"({"scheme":"file","pattern":"*.sysml"})"), 1U);
  EXPECT_EQ(alternative<TextDocumentFilter>(R"({"pattern":"*.kerml"})"), 2U);
  EXPECT_EQ(alternative<NotebookDocumentFilter>(R"({"scheme":"file"})"), 1U);
}

TEST(LiteralAndFilterRecords, ContentChanges) {
  constexpr const char* range = R"({"start":{"line":0,"character":1},"end":{"line":0,"character":2}})";
  EXPECT_EQ(alternative<TextDocumentContentChangeEvent>(R"({"text":"abc"})"), 1U);
  const std::string ranged = std::string(R"({"range":)") + range + R"(,"text":"x"})";
  EXPECT_EQ(alternative<TextDocumentContentChangeEvent>(ranged.c_str()), 0U);
  const std::string with_length = std::string(R"({"range":)") + range + R"(,"rangeLength":1.0,"text":"x"})";
  const std::string length_written = std::string(R"({"range":)") + range + R"(,"rangeLength":1,"text":"x"})";
  const std::string no_text = std::string(R"({"range":)") + range + "}";
  run_cases({
      same<TextDocumentContentChangeEvent>("a whole-text change", R"({"text":"abc"})"),
      same<TextDocumentContentChangeEvent>("a ranged change", ranged.c_str()),
      written<TextDocumentContentChangeEvent>("a range length", with_length.c_str(), length_written.c_str()),
      // An element that holds "range" is only ever the ranged change: a malformed range fails
      // instead of replacing the whole document with the fragment.
      fails<TextDocumentContentChangeEvent>("a range that is a number", R"({"range":5,"text":"abc"})",
                                            invalid_argument),
      fails<TextDocumentContentChangeEvent>("a range without end",
                                            R"({"range":{"start":{"line":0,"character":1}},"text":"abc"})",
                                            invalid_argument),
      fails<TextDocumentContentChangeEvent>("a null range", R"({"range":null,"text":"abc"})",
                                            invalid_argument),
      fails<TextDocumentContentChangeEvent>("a range without text", no_text.c_str(), invalid_argument),
      fails<TextDocumentContentChangeEvent>(
          "a negative range length",
          (std::string(R"({"range":)") + range + R"(,"rangeLength":-1,"text":"x"})").c_str(),
          error::not_exact),
      fails<TextDocumentContentChangeEvent>("no text at all", R"({"other":1})", error::exhausted_variants),
      fails<TextDocumentContentChangeEvent>("not an object", R"("abc")", error::exhausted_variants),
      fails<std::pmr::vector<TextDocumentContentChangeEvent>>("the first bad element ends an array",
                                                              R"([{"text":"a"},{"range":5,"text":"b"}])",
                                                              invalid_argument),
  });
}

}  // namespace
}  // namespace norvex::protocol::lsp

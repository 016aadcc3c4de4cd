// The client capabilities and the parameters of "initialize": JSON in, then the error or the JSON
// written back; and a whole initialize request as an editor sends it.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <fstream>
#include <iterator>
#include <string>

#include "protocol.lsp/records.hpp"
#include "protocol/tests/round_trip.hpp"
#include "testing/build_paths.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

TEST(ClientCapabilityRecords, GeneralAndNested) {
  run_cases({
      // The required, defaulted member: absent reads as the default record and is always written.
      written<NotebookDocumentClientCapabilities>("no synchronization", "{}", R"({"synchronization":{}})"),
      fails<NotebookDocumentClientCapabilities>("a null synchronization", R"({"synchronization":null})",
                                                invalid_argument),
      fails<CodeActionClientCapabilitiesCodeActionLiteralSupport>("empty", "{}", invalid_argument),
      fails<CodeActionClientCapabilitiesCodeActionLiteralSupport>("a null kind", R"({"codeActionKind":null})",
                                                                  invalid_argument),
      written<WorkspaceEditClientCapabilities>("null changes", R"({"documentChanges":null})", "{}"),
      same<WorkspaceEditClientCapabilities>("false is written", R"({"documentChanges":false})"),
      fails<WorkspaceEditClientCapabilities>("a numeric flag", R"({"documentChanges":1})", error::not_bool),
      fails<WorkspaceEditClientCapabilities>("a string flag", R"({"documentChanges":"true"})",
                                             error::not_bool),
      written<FoldingRangeClientCapabilities>("a limit from a double", R"({"rangeLimit":100.0})",
                                              R"({"rangeLimit":100})"),
      same<FoldingRangeClientCapabilities>("the largest limit", R"({"rangeLimit":18446744073709551615})"),
      fails<FoldingRangeClientCapabilities>("a negative limit", R"({"rangeLimit":-1})", error::not_exact),
      fails<FoldingRangeClientCapabilities>("a fractional limit", R"({"rangeLimit":2.5})", error::not_exact),
      fails<FoldingRangeClientCapabilities>("a string limit", R"({"rangeLimit":"100"})", error::not_number),
      same<SemanticTokensClientCapabilitiesRequests>("booleans", R"({"range":false,"full":true})"),
      written<SemanticTokensClientCapabilitiesRequests>("range any object", R"({"range":{"x":1}})",
                                                        R"({"range":{}})"),
      written<SemanticTokensClientCapabilitiesRequests>("range null", R"({"range":null})", "{}"),
      fails<SemanticTokensClientCapabilitiesRequests>("range a number", R"({"range":1})",
                                                      error::exhausted_variants),
      same<SemanticTokensClientCapabilitiesRequests>("full with delta", R"({"full":{"delta":true}})"),
      same<SemanticTokensClientCapabilitiesRequests>("full empty", R"({"full":{}})"),
      fails<SemanticTokensClientCapabilitiesRequests>("full with a string delta", R"({"full":{"delta":"x"}})",
                                                      error::exhausted_variants),
      same<GeneralClientCapabilities>("no encodings", R"({"positionEncodings":[]})"),
      written<GeneralClientCapabilities>("null encodings", R"({"positionEncodings":null})", "{}"),
      fails<GeneralClientCapabilities>("a numeric encoding", R"({"positionEncodings":["utf-16",8]})",
                                       error::not_string),
      fails<GeneralClientCapabilities>("encodings a string", R"({"positionEncodings":"utf-16"})",
                                       error::not_array),
      // An encoding the server does not know reads as unknown, never as UTF-8: a client that offers
      // only encodings we do not know must not be taken to count in UTF-8 bytes.
      written<GeneralClientCapabilities>("an unknown encoding",
                                         R"({"positionEncodings":["utf-32","x-custom"]})",
                                         R"({"positionEncodings":["utf-32","unknown"]})"),
      written<WorkspaceEditClientCapabilities>(
          "other enumerations read an unknown string as their first value",
          R"({"resourceOperations":["rename","move"],"failureHandling":"retry"})",
          R"({"resourceOperations":["rename","create"],"failureHandling":"abort"})"),
      fails<CompletionClientCapabilitiesCompletionItem>(
          "the first bad member counts", R"({"snippetSupport":1,"tagSupport":2})", error::not_bool),
      same<DocumentSymbolClientCapabilities>("empty", "{}"),
      same<PublishDiagnosticsClientCapabilities>("empty", "{}"),
      same<InlayHintClientCapabilities>("empty", "{}"),
      same<ShowMessageRequestClientCapabilities>("empty", "{}"),
      same<SignatureHelpClientCapabilitiesSignatureInformation>("empty", "{}"),
      same<WorkspaceSymbolClientCapabilities>("empty", "{}"),
  });
}

TEST(ClientCapabilityRecords, Features) {
  run_cases({
      same<CompletionClientCapabilities>("empty", "{}"),
      same<SignatureHelpClientCapabilities>("empty", "{}"),
      same<CodeActionClientCapabilities>("empty", "{}"),
      fails<SemanticTokensClientCapabilities>("empty", "{}", invalid_argument),
      written<SemanticTokensClientCapabilities>(
          "no requests", R"({"tokenTypes":[],"tokenModifiers":[],"formats":[]})",
          R"({"requests":{},"tokenTypes":[],"tokenModifiers":[],"formats":[]})"),
      fails<SemanticTokensClientCapabilities>(
          "null requests", R"({"requests":null,"tokenTypes":[],"tokenModifiers":[],"formats":[]})",
          invalid_argument),
      written<SemanticTokensClientCapabilities>(
          "an unknown format", R"({"tokenTypes":[],"tokenModifiers":[],"formats":["relative","absolute"]})",
          R"({"requests":{},"tokenTypes":[],"tokenModifiers":[],"formats":["relative","relative"]})"),
      fails<SemanticTokensClientCapabilities>(
          "a numeric format", R"({"tokenTypes":[],"tokenModifiers":[],"formats":["relative",1]})",
          error::not_string),
      fails<SemanticTokensClientCapabilities>("formats a string",
                                              R"({"tokenTypes":[],"tokenModifiers":[],"formats":"relative"})",
                                              error::not_array),
      fails<SemanticTokensClientCapabilities>(
          "a null token type", R"({"tokenTypes":["type",null],"tokenModifiers":[],"formats":[]})",
          error::not_string),
      same<CompletionClientCapabilities>("an undefined insert mode", R"({"insertTextMode":7})"),
      fails<CompletionClientCapabilities>("a string insert mode", R"({"insertTextMode":"1"})",
                                          error::not_number),
      fails<CompletionClientCapabilities>("a fractional insert mode", R"({"insertTextMode":1.5})",
                                          error::not_exact),
      same<CompletionClientCapabilities>("an empty item capability", R"({"completionItem":{}})"),
      fails<CompletionClientCapabilities>("an item capability that is an array", R"({"completionItem":[]})",
                                          invalid_argument),
      fails<CodeActionClientCapabilities>("an empty literal support", R"({"codeActionLiteralSupport":{}})",
                                          invalid_argument),
      fails<CodeActionClientCapabilities>("the first bad member counts",
                                          R"({"dynamicRegistration":"yes","codeActionLiteralSupport":{}})",
                                          error::not_bool),
      same<WorkspaceClientCapabilities>("empty", "{}"),
      fails<WorkspaceClientCapabilities>("a numeric apply edit", R"({"applyEdit":1})", error::not_bool),
      same<WorkspaceClientCapabilities>("configuration false", R"({"configuration":false})"),
      fails<WorkspaceClientCapabilities>("the first bad member counts",
                                         R"({"applyEdit":"x","workspaceEdit":[]})", error::not_bool),
      fails<WorkspaceClientCapabilities>("a bad workspace edit", R"({"workspaceEdit":[]})", invalid_argument),
      fails<WindowClientCapabilities>("an empty show document", R"({"showDocument":{}})", invalid_argument),
      written<WindowClientCapabilities>("show document null", R"({"showDocument":null})", "{}"),
      same<WindowClientCapabilities>("progress only", R"({"workDoneProgress":true})"),
      same<TextDocumentClientCapabilities>("empty", "{}"),
      written<TextDocumentClientCapabilities>("hover null", R"({"hover":null,"experimental":{}})", "{}"),
      same<TextDocumentClientCapabilities>("an empty hover", R"({"hover":{}})"),
      fails<TextDocumentClientCapabilities>("a numeric rename", R"({"rename":5})", invalid_argument),
      fails<TextDocumentClientCapabilities>("the first bad member counts",
                                            R"({"synchronization":1,"diagnostic":1})", invalid_argument),
      fails<TextDocumentClientCapabilities>("null", "null", invalid_argument),
  });
}

TEST(InitializeParams, ReadAndWriteBack) {
  run_cases({
      written<ClientCapabilities>("empty: experimental reads as null", "{}", R"({"experimental":null})"),
      written<ClientCapabilities>("experimental null", R"({"experimental":null})", "{}"),
      written<ClientCapabilities>("an empty workspace", R"({"workspace":{},"experimental":1})",
                                  R"({"workspace":{},"experimental":1})"),
      written<ClientCapabilities>("a null workspace", R"({"workspace":null,"experimental":1})",
                                  R"({"experimental":1})"),
      fails<ClientCapabilities>("a boolean window", R"({"window":true})", invalid_argument),
      fails<ClientCapabilities>("the first bad member counts", R"({"textDocument":7,"window":true})",
                                invalid_argument),
      fails<ClientCapabilities>("an array", "[]", invalid_argument),
      written<_InitializeParams>(
          "empty", "{}",
          R"({"processId":null,"rootUri":null,"capabilities":{},"initializationOptions":null})"),
      written<_InitializeParams>("null options",
                                 R"({"initializationOptions":null,"capabilities":{"experimental":1}})",
                                 R"({"processId":null,"rootUri":null,"capabilities":{"experimental":1}})"),
      written<_InitializeParams>(
          "a process id from a double",
          R"({"processId":4711.0,"initializationOptions":1,"capabilities":{"experimental":1}})",
          R"({"processId":4711,"rootUri":null,"capabilities":{"experimental":1},"initializationOptions":1})"),
      fails<_InitializeParams>("a fractional process id", R"({"processId":4711.5})", error::not_exact),
      fails<_InitializeParams>("a process id beyond the signed range",
                               R"({"processId":18446744073709551615})", error::not_exact),
      fails<_InitializeParams>("a string process id", R"({"processId":"4711"})", error::not_number),
      fails<_InitializeParams>("null capabilities", R"({"capabilities":null})", invalid_argument),
      written<_InitializeParams>(
          "an unknown trace reads as off",
          R"({"trace":"loud","initializationOptions":1,"capabilities":{"experimental":1}})",
          R"({"processId":null,"rootUri":null,"capabilities":{"experimental":1},"initializationOptions":1,"trace":"off"})"),
      fails<_InitializeParams>("a numeric trace", R"({"trace":1})", error::not_string),
      fails<_InitializeParams>("an empty client", R"({"clientInfo":{}})", invalid_argument),
      written<_InitializeParams>(
          "a null root", R"({"rootUri":null,"initializationOptions":1,"capabilities":{"experimental":1}})",
          R"({"processId":null,"rootUri":null,"capabilities":{"experimental":1},"initializationOptions":1})"),
      fails<_InitializeParams>("a bad first member before bad later ones",
                               R"({"workDoneToken":true,"processId":"x","trace":1})",
                               error::exhausted_variants),
      fails<InitializeParams>("a folder without uri", R"({"workspaceFolders":[{"name":"w"}]})",
                              invalid_argument),
      written<InitializeParams>(
          "folders after the base members",
          R"({"workspaceFolders":[],"processId":1,"initializationOptions":1,"capabilities":{"experimental":1}})",
          R"({"processId":1,"rootUri":null,"capabilities":{"experimental":1},"initializationOptions":1,"workspaceFolders":[]})"),
  });
}

// An initialize request as an editor of a new user sends it, every capability tree filled.
boost::json::value initialize_request() {
  std::ifstream file(std::string(NORVEX_SOURCE_DIR) + "/src/protocol.lsp/tests/data/initialize_request.json");
  return boost::json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
}

TEST(InitializeParams, AnEditorsRequestReadsAndWritesBackWhole) {
  const boost::json::value request = initialize_request();
  const auto params = boost::json::try_value_to<InitializeParams>(request.at("params"));
  ASSERT_TRUE(params) << params.error().what();
  const boost::json::value written = boost::json::value_from(*params);

  // What reading and writing is documented to change, and nothing else:
  boost::json::value expected = request.at("params");
  // keys that the records do not declare are dropped;
  expected.as_object().erase("x-clientSession");
  expected.at("capabilities").at("workspace").as_object().erase("x-editorWorkspaceTrust");
  // a position encoding the server does not know is held, and written, as unknown;
  expected.at("capabilities").at("general").at("positionEncodings").as_array()[1] = "unknown";
  // a drive letter before a percent-encoded colon is upper-cased.
  expected.at("workspaceFolders").as_array()[1].at("uri") = "file:///C%3A/Users/ada/vehicles";
  EXPECT_EQ(written, expected) << boost::json::serialize(written);

  // Keys come in member order: the base members, then the folders.
  const boost::json::object& object = written.as_object();
  EXPECT_EQ(object.begin()->key(), "processId");
  EXPECT_EQ((object.end() - 1)->key(), "workspaceFolders");
  EXPECT_EQ(*params->processId, 4711);
  EXPECT_EQ(params->capabilities.general->positionEncodings->back(), PositionEncodingKind::Unknown);
}

}  // namespace
}  // namespace norvex::protocol::lsp

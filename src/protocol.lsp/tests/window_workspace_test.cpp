// Workspace folders, folding, semantic tokens and window messages: JSON in, then the error or the
// JSON written back.
#include <gtest/gtest.h>

#include "protocol.lsp/records.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

TEST(WindowAndWorkspaceRecords, ReadAndWriteBack) {
  run_cases({
      written<WorkspaceFolder>("a lower-case drive letter is raised",
                               R"({"uri":"file:///c%3A/w","name":"w"})",
                               R"({"uri":"file:///C%3A/w","name":"w"})"),
      fails<WorkspaceFolder>("a uri that is no URI reference", R"({"uri":"a b","name":"w"})",
                             invalid_argument),
      fails<WorkspaceFolder>("a uri that is a number", R"({"uri":1,"name":"w"})", invalid_argument),
      written<FoldingRange>("an integral double", R"({"startLine":1,"endLine":3.0})",
                            R"({"startLine":1,"endLine":3})"),
      fails<FoldingRange>("a negative line", R"({"startLine":-1,"endLine":3})", error::not_exact),
      fails<FoldingRange>("no start line", R"({"endLine":3})", invalid_argument),
      fails<FoldingRange>("a null start line", R"({"startLine":null,"endLine":3})", error::not_number),
      written<FoldingRange>("an unknown kind reads as comment",
                            R"({"startLine":0,"endLine":1,"kind":"fold"})",
                            R"({"startLine":0,"endLine":1,"kind":"comment"})"),
      written<FoldingRange>("undeclared keys and null optionals",
                            R"({"startLine":0,"endLine":1,"startCharacter":null,"x":true})",
                            R"({"startLine":0,"endLine":1})"),
      same<FoldingRange>(
          "every member",
          R"({"startLine":0,"startCharacter":2,"endLine":1,"endCharacter":4,"kind":"region","collapsedText":"…"})"),
      written<SemanticTokens>("data is written when empty", R"({"data":[]})", R"({"data":[]})"),
      fails<SemanticTokens>("a negative element", R"({"data":[1,-1]})", error::not_exact),
      fails<SemanticTokens>("a string element", R"({"data":[1,"2"]})", error::not_number),
      same<SemanticTokensPartialResult>("partial data", R"({"data":[0,1,2,3,4]})"),
      fails<ShowDocumentResult>("no success", "{}", invalid_argument),
      fails<ShowDocumentResult>("a number", R"({"success":1})", error::not_bool),
      fails<Moniker>("unique as a number", R"({"scheme":"s","identifier":"i","unique":3})",
                     error::not_string),
      written<Moniker>("an unknown uniqueness reads as document",
                       R"({"scheme":"s","identifier":"i","unique":"local"})",
                       R"({"scheme":"s","identifier":"i","unique":"document"})"),
      same<Moniker>("with a kind", R"({"scheme":"s","identifier":"i","unique":"global","kind":"export"})"),
      same<DiagnosticServerCancellationData>("retrigger", R"({"retriggerRequest":false})"),
      same<InitializeError>("retry", R"({"retry":true})"),
      written<InitializedParams>("any object", R"({"a":[1]})", "{}"),
      fails<InitializedParams>("an array", "[]", invalid_argument),
      written<DidChangeConfigurationRegistrationOptions>("section null is absent", R"({"section":null})",
                                                         "{}"),
      same<DidChangeConfigurationRegistrationOptions>("one section", R"({"section":"sysml"})"),
      same<DidChangeConfigurationRegistrationOptions>("sections", R"({"section":["a","b"]})"),
      fails<DidChangeConfigurationRegistrationOptions>("a number among the sections",
                                                       R"({"section":["a",1]})", error::exhausted_variants),
      same<ShowMessageParams>("an undefined type is kept", R"({"type":9,"message":"m"})"),
      fails<ShowMessageParams>("a string type", R"({"type":"1","message":"m"})", error::not_number),
      same<LogMessageParams>("a log message", R"({"type":4,"message":"m"})"),
      same<MessageActionItem>("a title", R"({"title":"OK"})"),
      same<WorkDoneProgressOptions>("empty", "{}"),
  });
}

}  // namespace
}  // namespace norvex::protocol::lsp

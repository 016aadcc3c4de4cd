// Progress, identifiers, colours, file operations and the first provider options: JSON in, then the
// error or the JSON written back.
#include <gtest/gtest.h>

#include "protocol.lsp/records.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

TEST(IdentifierAndFileOperationRecords, ReadAndWriteBack) {
  run_cases({
      fails<WorkDoneProgressBegin>("no kind", R"({"title":"t"})", invalid_argument),
      fails<WorkDoneProgressBegin>("kind in another case", R"({"kind":"Begin","title":"t"})",
                                   invalid_argument),
      fails<WorkDoneProgressBegin>("kind a number", R"({"kind":1,"title":"t"})", error::not_string),
      written<WorkDoneProgressBegin>(
          "percentage from a double",
          R"({"percentage":50.0,"title":"t","kind":"begin","cancellable":null,"message":null})",
          R"({"kind":"begin","title":"t","percentage":50})"),
      fails<WorkDoneProgressBegin>("a negative percentage", R"({"kind":"begin","title":"t","percentage":-1})",
                                   error::not_exact),
      fails<WorkDoneProgressBegin>("a fractional percentage",
                                   R"({"kind":"begin","title":"t","percentage":12.5})", error::not_exact),
      same<WorkDoneProgressReport>("a report",
                                   R"({"kind":"report","cancellable":true,"message":"m","percentage":3})"),
      same<WorkDoneProgressEnd>("the end alone", R"({"kind":"end"})"),
      fails<UnchangedDocumentDiagnosticReport>("a full kind", R"({"kind":"full","resultId":"r"})",
                                               invalid_argument),
      fails<UnchangedDocumentDiagnosticReport>("no result id", R"({"kind":"unchanged"})", invalid_argument),
      fails<TextDocumentItem>("a fractional version",
                              R"({"uri":"file:///a","languageId":"sysml","version":1.5,"text":""})",
                              error::not_exact),
      fails<TextDocumentItem>(
          "an unsigned version beyond the signed range",
          R"({"uri":"file:///a","languageId":"sysml","version":9223372036854775808,"text":""})",
          error::not_exact),
      same<TextDocumentItem>("a negative version",
                             R"({"uri":"file:///a","languageId":"sysml","version":-5,"text":"x"})"),
      written<TextDocumentItem>("a version from a double",
                                R"({"uri":"file:///a","languageId":"sysml","version":7.0,"text":""})",
                                R"({"uri":"file:///a","languageId":"sysml","version":7,"text":""})"),
      fails<TextDocumentItem>("a null version",
                              R"({"uri":"file:///a","languageId":"sysml","version":null,"text":""})",
                              error::not_number),
      fails<TextDocumentItem>("no version", R"({"uri":"file:///a","languageId":"sysml","text":""})",
                              invalid_argument),
      fails<TextDocumentItem>("only a uri", R"({"uri":"file:///a"})", invalid_argument),
      written<VersionedNotebookDocumentIdentifier>("version before uri", R"({"uri":"file:///n","version":2})",
                                                   R"({"version":2,"uri":"file:///n"})"),
      fails<VersionedNotebookDocumentIdentifier>("no version, a bad uri", R"({"uri":5})", invalid_argument),
      written<Color>("integers read as decimals", R"({"red":1,"green":0,"blue":0.5,"alpha":2.5})",
                     R"({"red":1E0,"green":0E0,"blue":5E-1,"alpha":2.5E0})"),
      fails<Color>("a string alpha", R"({"red":1,"green":0,"blue":0,"alpha":"1"})", error::not_number),
      fails<Color>("no alpha", R"({"red":1,"green":0,"blue":0})", invalid_argument),
      written<MarkupContent>("an unknown kind reads as plaintext", R"({"kind":"html","value":"v"})",
                             R"({"kind":"plaintext","value":"v"})"),
      fails<MarkupContent>("a numeric kind", R"({"kind":1,"value":"v"})", error::not_string),
      same<ConfigurationItem>("a scope that is no URI stays text",
                              R"({"scopeUri":"not a uri","section":"s"})"),
      same<ConfigurationItem>("empty", "{}"),
      written<SemanticTokensEdit>("null data is absent", R"({"start":0,"deleteCount":1,"data":null})",
                                  R"({"start":0,"deleteCount":1})"),
      same<SemanticTokensEdit>("empty data", R"({"start":0,"deleteCount":1,"data":[]})"),
      fails<SemanticTokensEdit>("a negative element", R"({"start":0,"deleteCount":1,"data":[1,-1]})",
                                error::not_exact),
      fails<ApplyWorkspaceEditResult>("applied null", R"({"applied":null})", error::not_bool),
      same<ApplyWorkspaceEditResult>("a failed change", R"({"applied":true,"failedChange":3})"),
      fails<DiagnosticOptions>("no workspace diagnostics", R"({"interFileDependencies":false})",
                               invalid_argument),
      written<DiagnosticOptions>("required members only",
                                 R"({"workspaceDiagnostics":true,"interFileDependencies":false})",
                                 R"({"interFileDependencies":false,"workspaceDiagnostics":true})"),
      fails<TextDocumentIdentifier>("empty", "{}", invalid_argument),
      fails<TextDocumentIdentifier>("a numeric uri", R"({"uri":1})", invalid_argument),
      written<TextDocumentIdentifier>("the drive letter", R"({"uri":"file:///c%3A/m.sysml"})",
                                      R"({"uri":"file:///C%3A/m.sysml"})"),
      same<WorkspaceFoldersChangeEvent>("two empty arrays", R"({"added":[],"removed":[]})"),
      fails<WorkspaceFoldersChangeEvent>("removed null", R"({"added":[],"removed":null})", error::not_array),
      same<FileRename>("names are text, not URLs", R"({"oldUri":"a b","newUri":"c"})"),
      same<ChangeAnnotation>("an annotation", R"({"label":"l","needsConfirmation":true,"description":"d"})"),
      same<PreviousResultId>("a previous result", R"({"uri":"file:///a","value":"v"})"),
      same<InlayHintOptions>("options", R"({"workDoneProgress":false,"resolveProvider":true})"),
      same<StaticRegistrationOptions>("an id", R"({"id":"x"})"),
  });
}

}  // namespace
}  // namespace norvex::protocol::lsp

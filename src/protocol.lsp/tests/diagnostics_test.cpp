// Diagnostics, code actions, diagnostic reports, inlay hints, colours and location links: JSON in,
// then the error or the JSON written back.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value_to.hpp>

#include "protocol.lsp/records.hpp"
#include "protocol.lsp/tests/json_fragments.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

#define DIAGNOSTIC R"({"range":)" NORVEX_JSON_RANGE R"(,"message":"m","data":1})"
#define CONTEXT R"("context":{"diagnostics":[]})"

TEST(Diagnostics, ReadAndWriteBack) {
  run_cases({
      written<Diagnostic>("required members only", R"({"message":"m","range":)" NORVEX_JSON_RANGE "}",
                          R"({"range":)" NORVEX_JSON_RANGE R"(,"message":"m","data":null})"),
      written<Diagnostic>("null data", R"({"range":)" NORVEX_JSON_RANGE R"(,"message":"m","data":null})",
                          R"({"range":)" NORVEX_JSON_RANGE R"(,"message":"m"})"),
      written<Diagnostic>("an integral code",
                          R"({"range":)" NORVEX_JSON_RANGE R"(,"code":42.0,"message":"m","data":1})",
                          R"({"range":)" NORVEX_JSON_RANGE R"(,"code":42,"message":"m","data":1})"),
      same<Diagnostic>(
          "a string code and every member",
          R"({"range":)" NORVEX_JSON_RANGE
          R"(,"severity":2,"code":"syntax-error","codeDescription":{"href":"https://e.org/r"},)"
          R"("source":"sysml","message":"m","tags":[],"relatedInformation":[{"location":{"uri":"file:///a","range":)" NORVEX_JSON_RANGE
          R"(},"message":"here"}],"data":{"fix":1}})"),
      written<Diagnostic>("a null code",
                          R"({"range":)" NORVEX_JSON_RANGE R"(,"code":null,"message":"m","data":1})",
                          DIAGNOSTIC),
      fails<Diagnostic>("a fractional code", R"({"range":)" NORVEX_JSON_RANGE R"(,"code":4.5,"message":"m"})",
                        error::exhausted_variants),
      fails<Diagnostic>("a boolean code", R"({"range":)" NORVEX_JSON_RANGE R"(,"code":true,"message":"m"})",
                        error::exhausted_variants),
      fails<Diagnostic>("a code beyond the signed range",
                        R"({"range":)" NORVEX_JSON_RANGE R"(,"code":9223372036854775808,"message":"m"})",
                        error::exhausted_variants),
      same<Diagnostic>("an undefined severity",
                       R"({"range":)" NORVEX_JSON_RANGE R"(,"severity":9,"message":"m","data":1})"),
      fails<Diagnostic>("a severity above one byte",
                        R"({"range":)" NORVEX_JSON_RANGE R"(,"severity":256,"message":"m"})",
                        error::not_exact),
      fails<Diagnostic>("a string severity",
                        R"({"range":)" NORVEX_JSON_RANGE R"(,"severity":"1","message":"m"})",
                        error::not_number),
      fails<Diagnostic>("a null message", R"({"range":)" NORVEX_JSON_RANGE R"(,"message":null})",
                        error::not_string),
      fails<Diagnostic>("no message", R"({"range":)" NORVEX_JSON_RANGE "}", invalid_argument),
      written<Diagnostic>("null tags",
                          R"({"range":)" NORVEX_JSON_RANGE R"(,"message":"m","tags":null,"data":1})",
                          DIAGNOSTIC),
      fails<Diagnostic>(
          "related information without message",
          R"({"range":)" NORVEX_JSON_RANGE
          R"(,"message":"m","relatedInformation":[{"location":{"uri":"file:///a","range":)" NORVEX_JSON_RANGE
          "}}]}",
          invalid_argument),
      same<PublishDiagnosticsParams>("no diagnostics", R"({"uri":"file:///a","diagnostics":[]})"),
      fails<PublishDiagnosticsParams>("no diagnostics key", R"({"uri":"file:///a"})", invalid_argument),
      written<PublishDiagnosticsParams>("a null version",
                                        R"({"uri":"file:///a","version":null,"diagnostics":[]})",
                                        R"({"uri":"file:///a","diagnostics":[]})"),
      fails<PublishDiagnosticsParams>(
          "a string version", R"({"uri":"file:///a","version":"1","diagnostics":[]})", error::not_number),
      fails<PublishDiagnosticsParams>(
          "a fractional version", R"({"uri":"file:///a","version":1.5,"diagnostics":[]})", error::not_exact),
      fails<PublishDiagnosticsParams>("a third diagnostic without range",
                                      R"({"uri":"file:///a","diagnostics":[)" DIAGNOSTIC "," DIAGNOSTIC
                                      R"(,{"message":"m"}]})",
                                      invalid_argument),
      written<CodeActionContext>("an unknown kind reads as the empty kind",
                                 R"({"diagnostics":[],"only":["quickfix","x"]})",
                                 R"({"diagnostics":[],"only":["quickfix",""]})"),
      same<InlayHint>("a string label", R"({"position":{"line":0,"character":0},"label":"x","data":1})"),
      same<InlayHint>("no label parts",
                      R"({"position":{"line":0,"character":0},"label":[],"paddingLeft":false,"data":1})"),
      fails<InlayHint>("a null label", R"({"position":{"line":0,"character":0},"label":null})",
                       error::exhausted_variants),
      fails<InlayHint>("a part with a numeric value",
                       R"({"position":{"line":0,"character":0},"label":[{"value":1}]})",
                       error::exhausted_variants),
      written<InlayHint>("a null tooltip",
                         R"({"position":{"line":0,"character":0},"label":"x","tooltip":null,"data":1})",
                         R"({"position":{"line":0,"character":0},"label":"x","data":1})"),
      fails<InlayHint>("a numeric tooltip",
                       R"({"position":{"line":0,"character":0},"label":"x","tooltip":5})",
                       error::exhausted_variants),
      fails<InlayHint>("a string padding",
                       R"({"position":{"line":0,"character":0},"label":"x","paddingLeft":"no"})",
                       error::not_bool),
      same<InlayHintLabelPart>(
          "a part",
          R"({"value":"v","tooltip":{"kind":"plaintext","value":"t"},"location":{"uri":"file:///a","range":)" NORVEX_JSON_RANGE
          R"(},"command":{"title":"t","command":"c"}})"),
      written<ColorPresentation>("null edits", R"({"label":"l","textEdit":null,"additionalTextEdits":null})",
                                 R"({"label":"l"})"),
      same<ColorPresentation>("no additional edits", R"({"label":"l","additionalTextEdits":[]})"),
      same<LocationLink>("no origin", R"({"targetUri":"file:///a","targetRange":)" NORVEX_JSON_RANGE
                                      R"(,"targetSelectionRange":)" NORVEX_JSON_RANGE "}"),
      fails<LocationLink>("no target selection",
                          R"({"targetUri":"file:///a","targetRange":)" NORVEX_JSON_RANGE "}",
                          invalid_argument),
  });
  // The protocol numbers severities as the model does.
  const auto severity = boost::json::try_value_to<DiagnosticSeverity>(boost::json::parse("1"));
  ASSERT_TRUE(severity);
  EXPECT_EQ(*severity, DiagnosticSeverity::error);
  EXPECT_EQ(boost::json::value_from(DiagnosticSeverity::hint), 4);
}

TEST(CodeActions, ReadAndWriteBack) {
  run_cases({
      fails<CodeActionParams>("no context",
                              R"({"textDocument":{"uri":"file:///a"},"range":)" NORVEX_JSON_RANGE "}",
                              invalid_argument),
      fails<CodeActionParams>("a null context",
                              R"({"textDocument":{"uri":"file:///a"},"range":)" NORVEX_JSON_RANGE
                              R"(,"context":null})",
                              invalid_argument),
      written<CodeActionParams>("no tokens: three keys in order",
                                R"({)" CONTEXT R"(,"range":)" NORVEX_JSON_RANGE
                                R"(,"workDoneToken":null,"textDocument":{"uri":"file:///a"}})",
                                R"({"textDocument":{"uri":"file:///a"},"range":)" NORVEX_JSON_RANGE
                                "," CONTEXT "}"),
      same<CodeActionParams>(
          "tokens first",
          R"({"workDoneToken":1.5,"partialResultToken":"p","textDocument":{"uri":"file:///a"},"range":)" NORVEX_JSON_RANGE
          "," CONTEXT "}"),
      fails<CodeActionParams>("null", "null", invalid_argument),
      written<CodeAction>("a title only", R"({"title":"t"})", R"({"title":"t","data":null})"),
      written<CodeAction>("null data", R"({"title":"t","data":null})", R"({"title":"t"})"),
      fails<CodeAction>("no title, a bad flag", R"({"isPreferred":"yes"})", invalid_argument),
      fails<CodeAction>("a numeric title", R"({"title":5})", error::not_string),
      fails<CodeAction>("a numeric flag", R"({"title":"t","isPreferred":1})", error::not_bool),
      same<CodeAction>("no diagnostics", R"({"title":"t","diagnostics":[],"data":1})"),
      fails<CodeAction>("diagnostics an object", R"({"title":"t","diagnostics":{}})", error::not_array),
      same<CodeAction>(
          "every member",
          R"({"title":"t","kind":"quickfix","diagnostics":[)" DIAGNOSTIC R"(],"isPreferred":true,)"
          R"("disabled":{"reason":"r"},"edit":{"changes":{}},"command":{"title":"c","command":"x"},"data":[1]})"),
      // "edit" is required: without it there is nothing to apply.
      fails<ApplyWorkspaceEditParams>("no edit", R"({"label":"l"})", invalid_argument),
      fails<ApplyWorkspaceEditParams>("a null edit", R"({"edit":null})", invalid_argument),
      fails<ApplyWorkspaceEditParams>("a numeric label", R"({"label":3,"edit":{}})", error::not_string),
      same<ApplyWorkspaceEditParams>("an empty edit", R"({"label":"l","edit":{}})"),
  });
}

TEST(DiagnosticReports, ReadAndWriteBack) {
  run_cases({
      same<FullDocumentDiagnosticReport>("no diagnostics", R"({"kind":"full","items":[]})"),
      fails<FullDocumentDiagnosticReport>("an unchanged kind", R"({"kind":"unchanged","items":[]})",
                                          invalid_argument),
      fails<FullDocumentDiagnosticReport>("a kind in another case", R"({"kind":"Full","items":[]})",
                                          invalid_argument),
      fails<FullDocumentDiagnosticReport>("a numeric kind", R"({"kind":1,"items":[]})", error::not_string),
      fails<FullDocumentDiagnosticReport>("null items", R"({"kind":"full","items":null})", error::not_array),
      written<FullDocumentDiagnosticReport>("a null result id",
                                            R"({"kind":"full","resultId":null,"items":[]})",
                                            R"({"kind":"full","items":[]})"),
      fails<WorkspaceFullDocumentDiagnosticReport>("no uri", R"({"kind":"full","items":[],"version":1})",
                                                   invalid_argument),
      written<WorkspaceFullDocumentDiagnosticReport>(
          "no version: written as null", R"({"uri":"file:///a","kind":"full","items":[]})",
          R"({"kind":"full","items":[],"uri":"file:///a","version":null})"),
      written<WorkspaceFullDocumentDiagnosticReport>(
          "a version from a double", R"({"uri":"file:///a","version":3.0,"kind":"full","items":[]})",
          R"({"kind":"full","items":[],"uri":"file:///a","version":3})"),
      fails<WorkspaceFullDocumentDiagnosticReport>(
          "a fractional version", R"({"uri":"file:///a","version":3.5,"kind":"full","items":[]})",
          error::not_exact),
      same<RelatedFullDocumentDiagnosticReport>("an empty map",
                                                R"({"kind":"full","items":[],"relatedDocuments":{}})"),
      written<RelatedFullDocumentDiagnosticReport>("a null map",
                                                   R"({"kind":"full","items":[],"relatedDocuments":null})",
                                                   R"({"kind":"full","items":[]})"),
      written_unordered<RelatedUnchangedDocumentDiagnosticReport>(
          "reports of both kinds",
          R"({"kind":"unchanged","resultId":"r","relatedDocuments":{"file:///a":{"kind":"unchanged","resultId":"1"},"file:///b":{"kind":"full","items":[]}}})",
          R"({"kind":"unchanged","resultId":"r","relatedDocuments":{"file:///a":{"kind":"unchanged","resultId":"1"},"file:///b":{"kind":"full","items":[]}}})"),
      fails<RelatedFullDocumentDiagnosticReport>(
          "an unchanged report without result",
          R"({"kind":"full","items":[],"relatedDocuments":{"file:///a":{"kind":"unchanged"}}})",
          error::exhausted_variants),
      fails<RelatedFullDocumentDiagnosticReport>("the own member is read before the base",
                                                 R"({"relatedDocuments":5})", error::not_object),
      fails<DocumentDiagnosticReportPartialResult>("a null map", R"({"relatedDocuments":null})",
                                                   error::not_object),
      same<WorkspaceDiagnosticReport>(
          "both kinds in order",
          R"({"items":[{"kind":"full","items":[],"uri":"file:///a","version":1},{"kind":"unchanged","resultId":"r","uri":"file:///b","version":null}]})"),
      fails<WorkspaceDiagnosticReportPartialResult>("no items", "{}", invalid_argument),
  });
}

}  // namespace
}  // namespace norvex::protocol::lsp

// Document and workspace requests: JSON in, then the error or the JSON written back.
#include <gtest/gtest.h>

#include "protocol.lsp/records.hpp"
#include "protocol.lsp/tests/json_fragments.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

#define OPTIONS R"("options":{"tabSize":4,"insertSpaces":true})"

TEST(DocumentAndWorkspaceRequests, ReadAndWriteBack) {
  run_cases({
      same<DocumentSymbolParams>("only the document", "{" NORVEX_JSON_DOCUMENT "}"),
      written<CodeLensParams>("a null token", R"({"workDoneToken":null,)" NORVEX_JSON_DOCUMENT "}",
                              "{" NORVEX_JSON_DOCUMENT "}"),
      same<DocumentLinkParams>("tokens first",
                               R"({"workDoneToken":1,"partialResultToken":"p",)" NORVEX_JSON_DOCUMENT "}"),
      written<DocumentFormattingParams>("a partial result token is not a member",
                                        R"({"partialResultToken":1,)" NORVEX_JSON_DOCUMENT "," OPTIONS "}",
                                        "{" NORVEX_JSON_DOCUMENT "," OPTIONS "}"),
      written<DocumentFormattingParams>(
          "further options are dropped",
          "{" NORVEX_JSON_DOCUMENT
          R"(,"options":{"x":1,"insertFinalNewline":false,"tabSize":4.0,"insertSpaces":true}})",
          "{" NORVEX_JSON_DOCUMENT
          R"(,"options":{"tabSize":4,"insertSpaces":true,"insertFinalNewline":false}})"),
      fails<DocumentFormattingParams>("options without insertSpaces",
                                      "{" NORVEX_JSON_DOCUMENT R"(,"options":{"tabSize":4}})",
                                      invalid_argument),
      fails<DocumentFormattingParams>(
          "a negative tab size", "{" NORVEX_JSON_DOCUMENT R"(,"options":{"tabSize":-1,"insertSpaces":true}})",
          error::not_exact),
      same<DocumentRangeFormattingParams>(
          "a range", "{" NORVEX_JSON_DOCUMENT R"(,"range":)" NORVEX_JSON_RANGE "," OPTIONS "}"),
      written<DocumentOnTypeFormattingParams>("a work done token is not a member",
                                              R"({"workDoneToken":1,)" NORVEX_JSON_DOCUMENT
                                              R"(,"position":{"line":0,"character":0},"ch":"",)" OPTIONS "}",
                                              "{" NORVEX_JSON_DOCUMENT
                                              R"(,"position":{"line":0,"character":0},"ch":"",)" OPTIONS "}"),
      fails<DocumentOnTypeFormattingParams>("a numeric character",
                                            "{" NORVEX_JSON_DOCUMENT
                                            R"(,"position":{"line":0,"character":0},"ch":59,)" OPTIONS "}",
                                            error::not_string),
      same<WorkspaceSymbolParams>("an empty query", R"({"query":""})"),
      fails<WorkspaceSymbolParams>("no query", "{}", invalid_argument),
      written<ExecuteCommandParams>("null arguments", R"({"command":"c","arguments":null})",
                                    R"({"command":"c"})"),
      same<ExecuteCommandParams>("no arguments", R"({"command":"c","arguments":[]})"),
      same<ExecuteCommandParams>("arguments of every kind",
                                 R"({"workDoneToken":1,"command":"c","arguments":[1,"s",null,{"a":[2]}]})"),
      fails<ExecuteCommandParams>("arguments an object", R"({"command":"c","arguments":{}})",
                                  error::not_array),
      written<DocumentDiagnosticParams>(
          "a null identifier", "{" NORVEX_JSON_DOCUMENT R"(,"identifier":null,"previousResultId":"r"})",
          "{" NORVEX_JSON_DOCUMENT R"(,"previousResultId":"r"})"),
      same<WorkspaceDiagnosticParams>("no previous results", R"({"previousResultIds":[]})"),
      fails<WorkspaceDiagnosticParams>("no previous results key", "{}", invalid_argument),
      fails<WorkspaceDiagnosticParams>("previous results null", R"({"previousResultIds":null})",
                                       error::not_array),
      fails<WorkspaceDiagnosticParams>(
          "an element without value",
          R"({"previousResultIds":[{"uri":"file:///a","value":"1"},{"uri":"file:///b"}]})", invalid_argument),
      same<ColorPresentationParams>(
          "a colour",
          "{" NORVEX_JSON_DOCUMENT
          R"(,"color":{"red":1E0,"green":0E0,"blue":0E0,"alpha":1E0},"range":)" NORVEX_JSON_RANGE "}"),
      // The members are read in table order: the bad document is reported, not the missing range.
      fails<ColorPresentationParams>("a bad document and no range",
                                     R"({"textDocument":"x","color":{"red":1,"green":0,"blue":0,"alpha":1}})",
                                     invalid_argument),
  });
}

}  // namespace
}  // namespace norvex::protocol::lsp

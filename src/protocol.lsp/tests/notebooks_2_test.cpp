// Notebook records, second and third groups, and completion lists with the signature help context:
// JSON in, then the error or the JSON written back.
#include <gtest/gtest.h>

#include "protocol.lsp/records.hpp"
#include "protocol.lsp/tests/json_fragments.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

#define NOTEBOOK R"("uri":"file:///n","notebookType":"jupyter","version":1)"

TEST(NotebookRecords, SecondAndThirdGroups) {
  run_cases({
      fails<NotebookDocument>("no cells", "{" NOTEBOOK "}", invalid_argument),
      same<NotebookDocument>("no cells yet", "{" NOTEBOOK R"(,"cells":[]})"),
      fails<NotebookDocument>("a null uri", R"({"uri":null,"notebookType":"j","version":1,"cells":[]})",
                              invalid_argument),
      fails<NotebookDocument>("a uri that is no URI reference",
                              R"({"uri":"a b","notebookType":"j","version":1,"cells":[]})", invalid_argument),
      fails<NotebookDocument>("a fractional version",
                              R"({"uri":"file:///n","notebookType":"j","version":3.5,"cells":[]})",
                              error::not_exact),
      same<NotebookDocument>(
          "a large version and metadata",
          R"({"uri":"file:///n","notebookType":"j","version":4294967296,"metadata":{},"cells":[]})"),
      fails<NotebookDocument>("metadata an array", "{" NOTEBOOK R"(,"metadata":[],"cells":[]})",
                              error::not_object),
      same<NotebookCellTextDocumentFilter>("a notebook type", R"({"notebook":"jupyter"})"),
      same<NotebookCellTextDocumentFilter>("a type filter keeps its scheme",
                                           R"({"notebook":{"notebookType":"j","scheme":"file"}})"),
      fails<NotebookCellTextDocumentFilter>("an empty filter", R"({"notebook":{}})",
                                            error::exhausted_variants),
      fails<NotebookCellTextDocumentFilter>("no notebook", R"({"language":"sysml"})", invalid_argument),
      written<NotebookCellTextDocumentFilter>("a null language", R"({"notebook":"j","language":null})",
                                              R"({"notebook":"j"})"),
      same<NotebookDocumentChangeEventCells>("empty", "{}"),
      same<NotebookDocumentChangeEventCells>("no data", R"({"data":[]})"),
      same<NotebookDocumentChangeEventCellsTextContent>(
          "no changes", R"({"document":{"uri":"file:///c","version":1},"changes":[]})"),
      fails<NotebookDocumentChangeEventCellsTextContent>(
          "changes an object", R"({"document":{"uri":"file:///c","version":1},"changes":{}})",
          error::not_array),
      fails<NotebookDocumentChangeEventCellsTextContent>("no document", R"({"changes":5})", invalid_argument),
      fails<DidOpenNotebookDocumentParams>(
          "no cell documents", R"({"notebookDocument":{)" NOTEBOOK R"(,"cells":[]}})", invalid_argument),
      same<DidOpenNotebookDocumentParams>("no cell documents yet", R"({"notebookDocument":{)" NOTEBOOK
                                                                   R"(,"cells":[]},"cellTextDocuments":[]})"),
      same<NotebookDocumentChangeEvent>("empty", "{}"),
      written<NotebookDocumentChangeEvent>("null metadata", R"({"metadata":null,"cells":null})", "{}"),
      fails<NotebookDocumentChangeEvent>("metadata an array", R"({"metadata":[]})", error::not_object),
      written<DidChangeNotebookDocumentParams>(
          "no change: the default event", R"({"notebookDocument":{"version":1,"uri":"file:///n"}})",
          R"({"notebookDocument":{"version":1,"uri":"file:///n"},"change":{}})"),
      fails<DidChangeNotebookDocumentParams>("no notebook", R"({"change":{}})", invalid_argument),
      fails<DidChangeNotebookDocumentParams>(
          "numeric metadata",
          R"({"notebookDocument":{"version":1,"uri":"file:///n"},"change":{"metadata":5}})",
          error::not_object),
  });
}

TEST(CompletionListsAndSignatureHelp, ReadAndWriteBack) {
  run_cases({
      same<CompletionList>("nothing", R"({"isIncomplete":false,"items":[]})"),
      fails<CompletionList>("no incomplete flag", R"({"items":[]})", invalid_argument),
      fails<CompletionList>("a numeric flag", R"({"isIncomplete":0,"items":[]})", error::not_bool),
      fails<CompletionList>("null items", R"({"isIncomplete":true,"items":null})", error::not_array),
      written<CompletionList>("null defaults", R"({"isIncomplete":true,"itemDefaults":null,"items":[]})",
                              R"({"isIncomplete":true,"items":[]})"),
      written<CompletionListItemDefaults>("absent data is written as null", R"({"commitCharacters":[]})",
                                          R"({"commitCharacters":[],"data":null})"),
      fails<CompletionListItemDefaults>("a numeric commit character", R"({"commitCharacters":[1]})",
                                        error::not_string),
      same<CompletionListItemDefaults>("a range", R"({"editRange":)" NORVEX_JSON_RANGE R"(,"data":1})"),
      same<CompletionListItemDefaults>("insert and replace",
                                       R"({"editRange":{"insert":)" NORVEX_JSON_RANGE
                                       R"(,"replace":)" NORVEX_JSON_RANGE R"(},"data":1})"),
      written<CompletionListItemDefaults>(
          "all four keys make a range",
          R"({"editRange":{"start":{"line":0,"character":0},"end":{"line":0,"character":1},"insert":)" NORVEX_JSON_RANGE
          R"(,"replace":)" NORVEX_JSON_RANGE R"(},"data":1})",
          R"({"editRange":)" NORVEX_JSON_RANGE R"(,"data":1})"),
      fails<CompletionListItemDefaults>("an empty edit range", R"({"editRange":{}})",
                                        error::exhausted_variants),
      written<CompletionListItemDefaults>("a null edit range",
                                          R"({"editRange":null,"insertTextFormat":2.0,"data":1})",
                                          R"({"insertTextFormat":2,"data":1})"),
      fails<CompletionListItemDefaults>("a fractional format", R"({"insertTextFormat":2.5})",
                                        error::not_exact),
      same<SignatureHelpContext>("an undefined trigger", R"({"triggerKind":7,"isRetrigger":false})"),
      fails<SignatureHelpContext>("no retrigger flag", R"({"triggerKind":1})", invalid_argument),
      fails<SignatureHelpContext>("no trigger", R"({"isRetrigger":false})", invalid_argument),
      written<SignatureHelpParams>(
          "the base first, then the token and context",
          R"({"context":{"triggerKind":1,"isRetrigger":true},"workDoneToken":1,)" NORVEX_JSON_DOCUMENT
          "," NORVEX_JSON_POSITION "}",
          "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION
          R"(,"workDoneToken":1,"context":{"triggerKind":1,"isRetrigger":true}})"),
      fails<SignatureHelpParams>("a bad context before the missing position",
                                 R"({"context":{},)" NORVEX_JSON_DOCUMENT "}", invalid_argument),
      written<SignatureHelpParams>("a null context",
                                   "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION R"(,"context":null})",
                                   "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION "}"),
  });
}

}  // namespace
}  // namespace norvex::protocol::lsp

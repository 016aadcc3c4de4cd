// Workspace edits, file operations and server workspace options: JSON in, then the error or the JSON
// written back. Maps are compared as sets of members, since their written order is the table's.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value_to.hpp>

#include "protocol.lsp/records.hpp"
#include "protocol.lsp/tests/json_fragments.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

#define EDIT R"({"range":)" NORVEX_JSON_RANGE R"(,"newText":"x"})"
#define DOCUMENT_EDIT R"({"textDocument":{"uri":"file:///a","version":null},"edits":[)" EDIT "]}"

TEST(WorkspaceEdits, Maps) {
  run_cases({
      same<WorkspaceEdit>("empty", "{}"),
      written<WorkspaceEdit>("null changes", R"({"changes":null})", "{}"),
      same<WorkspaceEdit>("an empty map", R"({"changes":{}})"),
      written_unordered<WorkspaceEdit>(
          "several documents",
          R"({"changes":{"file:///a":[)" EDIT R"(],"file:///b":[],"file:///c%3A/d":[)" EDIT "," EDIT "]}}",
          R"({"changes":{"file:///a":[)" EDIT R"(],"file:///b":[],"file:///c%3A/d":[)" EDIT "," EDIT "]}}"),
      same<WorkspaceEdit>("an empty name is the empty reference", R"({"changes":{"":[]}})"),
      fails<WorkspaceEdit>("changes an array", R"({"changes":[]})", error::not_object),
      // A name that is no URI reference is a failed read, never an exception.
      fails<WorkspaceEdit>("a name with a space", R"({"changes":{"file:///a b":[]}})", invalid_argument),
      fails<WorkspaceEdit>("the value is read before the name", R"({"changes":{"file:///a b":5}})",
                           error::not_array),
      // Two names for one document: keeping one would drop the other's edits in silence.
      fails<WorkspaceEdit>("names equal once normalised",
                           R"({"changes":{"file:///a":[],"FILE:///a":[)" EDIT "]}}", invalid_argument),
      fails<WorkspaceEdit>("an escape of an unreserved letter",
                           R"({"changes":{"file:///a":[],"file:///%61":[]}})", invalid_argument),
      same<WorkspaceEdit>("annotations",
                          R"({"changeAnnotations":{"a1":{"label":"rename","needsConfirmation":true}}})"),
      fails<WorkspaceEdit>("an annotation without label", R"({"changeAnnotations":{"a1":{}}})",
                           invalid_argument),
      fails<WorkspaceEdit>("annotations an array", R"({"changeAnnotations":[]})", error::not_object),
  });
}

TEST(WorkspaceEdits, DocumentChanges) {
  run_cases({
      same<WorkspaceEdit>("a document edit", R"({"documentChanges":[)" DOCUMENT_EDIT "]}"),
      same<WorkspaceEdit>(
          "file operations",
          R"({"documentChanges":[{"kind":"create","uri":"file:///n","options":{"overwrite":true}},)"
          R"({"kind":"rename","oldUri":"file:///n","newUri":"file:///m"},{"kind":"delete","uri":"file:///m"}]})"),
      fails<WorkspaceEdit>("create without uri", R"({"documentChanges":[{"kind":"create"}]})",
                           error::exhausted_variants),
      fails<WorkspaceEdit>("a kind in another case",
                           R"({"documentChanges":[{"kind":"Create","uri":"file:///n"}]})",
                           error::exhausted_variants),
      written<WorkspaceEdit>(
          "edits win over a kind",
          R"({"documentChanges":[{"kind":"delete","textDocument":{"uri":"file:///a","version":1},"edits":[]}]})",
          R"({"documentChanges":[{"textDocument":{"uri":"file:///a","version":1},"edits":[]}]})"),
      fails<WorkspaceEdit>("document changes an object", R"({"documentChanges":{}})", error::not_array),
      // An edit holding "annotationId" keeps it.
      same<TextDocumentEdit>("an annotated edit",
                             R"({"textDocument":{"uri":"file:///a","version":2},"edits":[)" EDIT
                             R"(,{"range":)" NORVEX_JSON_RANGE R"(,"newText":"y","annotationId":"a1"}]})"),
      fails<TextDocumentEdit>(
          "a bad annotation is no plain edit",
          R"({"textDocument":{"uri":"file:///a","version":2},"edits":[{"range":)" NORVEX_JSON_RANGE
          R"(,"newText":"y","annotationId":5}]})",
          error::not_string),
      fails<CreateFileOp>("another kind", R"({"kind":"rename","uri":"file:///a"})", invalid_argument),
      fails<CreateFileOp>("a numeric kind", R"({"kind":1,"uri":"file:///a"})", error::not_string),
      fails<CreateFileOp>("no kind", R"({"uri":"file:///a"})", invalid_argument),
      written<DeleteFileOp>("an annotation between kind and uri",
                            R"({"uri":"file:///a","annotationId":"x","kind":"delete"})",
                            R"({"kind":"delete","annotationId":"x","uri":"file:///a"})"),
  });
  // The base's kind is overwritten by the record's literal on writing.
  CreateFileOp create;
  create.kind = "something else";
  create.uri = boost::urls::url("file:///a");
  EXPECT_EQ(boost::json::value_from(create).at("kind"), "create");
}

TEST(WorkspaceEdits, FileOperationsAndOptions) {
  run_cases({
      fails<FileOperationFilter>("no pattern", R"({"scheme":"file"})", invalid_argument),
      written<FileOperationFilter>("a null scheme", R"({"scheme":null,"pattern":{"glob":"**"}})",
                                   R"({"pattern":{"glob":"**"}})"),
      same<FileSystemWatcher>("a glob string", R"({"globPattern":"**/*.sysml"})"),
      same<FileSystemWatcher>("a relative pattern",
                              R"({"globPattern":{"baseUri":"file:///w","pattern":"*.sysml"},"kind":7})"),
      fails<FileSystemWatcher>("a numeric glob", R"({"globPattern":5})", error::exhausted_variants),
      fails<FileSystemWatcher>("no glob", "{}", invalid_argument),
      same<NotebookDocumentSyncOptions>("no selectors", R"({"notebookSelector":[]})"),
      fails<NotebookDocumentSyncOptions>("no selector key", "{}", invalid_argument),
      fails<NotebookDocumentSyncOptions>("a string save", R"({"notebookSelector":[],"save":"yes"})",
                                         error::not_bool),
      same<NotebookDocumentSyncOptions>(
          "both selector forms",
          R"({"notebookSelector":[{"notebook":"j"},{"cells":[{"language":"sysml"}]}],"save":false})"),
      same<ServerCapabilitiesWorkspace>("empty file operations", R"({"fileOperations":{}})"),
      same<NotebookDocumentSyncRegistrationOptions>("an id after the options",
                                                    R"({"notebookSelector":[],"id":"n"})"),
      fails<NotebookDocumentSyncRegistrationOptions>("an id alone", R"({"id":"n"})", invalid_argument),
      fails<NotebookDocumentSyncRegistrationOptions>("a bad id before a bad selector",
                                                     R"({"id":5,"notebookSelector":5})", error::not_string),
      same<FileOperationRegistrationOptions>("no filters", R"({"filters":[]})"),
      fails<FileOperationRegistrationOptions>("no filters key", "{}", invalid_argument),
      same<DidChangeWatchedFilesRegistrationOptions>("no watchers", R"({"watchers":[]})"),
      fails<DidChangeWatchedFilesRegistrationOptions>("null watchers", R"({"watchers":null})",
                                                      error::not_array),
  });
}

}  // namespace
}  // namespace norvex::protocol::lsp

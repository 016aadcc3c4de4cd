// Text synchronisation and workspace notifications: JSON in, then the error or the JSON written back.
#include <gtest/gtest.h>

#include "protocol.lsp/records.hpp"
#include "protocol.lsp/tests/json_fragments.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

#define VERSIONED R"("textDocument":{"uri":"file:///a","version":2})"

TEST(TextSyncNotifications, ReadAndWriteBack) {
  run_cases({
      fails<DidOpenTextDocumentParams>("a null document", R"({"textDocument":null})", invalid_argument),
      fails<DidOpenTextDocumentParams>("empty", "{}", invalid_argument),
      same<DidOpenTextDocumentParams>(
          "an item",
          R"({"textDocument":{"uri":"file:///a","languageId":"sysml","version":1,"text":"part p;"}})"),
      same<DidCloseTextDocumentParams>("a document", "{" NORVEX_JSON_DOCUMENT "}"),
      written<DidSaveTextDocumentParams>("null text", "{" NORVEX_JSON_DOCUMENT R"(,"text":null})",
                                         "{" NORVEX_JSON_DOCUMENT "}"),
      fails<DidSaveTextDocumentParams>("numeric text", "{" NORVEX_JSON_DOCUMENT R"(,"text":1})",
                                       error::not_string),
      written<WillSaveTextDocumentParams>("a reason from a double",
                                          "{" NORVEX_JSON_DOCUMENT R"(,"reason":2.0})",
                                          "{" NORVEX_JSON_DOCUMENT R"(,"reason":2})"),
      same<WillSaveTextDocumentParams>("an undefined reason is kept",
                                       "{" NORVEX_JSON_DOCUMENT R"(,"reason":200})"),
      fails<WillSaveTextDocumentParams>("above one byte", "{" NORVEX_JSON_DOCUMENT R"(,"reason":256})",
                                        error::not_exact),
      fails<WillSaveTextDocumentParams>("negative", "{" NORVEX_JSON_DOCUMENT R"(,"reason":-1})",
                                        error::not_exact),
      fails<WillSaveTextDocumentParams>("fractional", "{" NORVEX_JSON_DOCUMENT R"(,"reason":1.5})",
                                        error::not_exact),
      fails<WillSaveTextDocumentParams>("null", "{" NORVEX_JSON_DOCUMENT R"(,"reason":null})",
                                        error::not_number),
      fails<WillSaveTextDocumentParams>("absent", "{" NORVEX_JSON_DOCUMENT "}", invalid_argument),
      // The required free member: absent reads as null and is always written.
      written<DidChangeConfigurationParams>("absent settings", "{}", R"({"settings":null})"),
      same<DidChangeConfigurationParams>("null settings", R"({"settings":null})"),
      same<DidChangeConfigurationParams>("any settings", R"({"settings":[1,"a",{"b":true}]})"),
      fails<DidChangeConfigurationParams>("an array", "[]", invalid_argument),
      same<DidChangeWatchedFilesParams>("no changes", R"({"changes":[]})"),
      fails<DidChangeWatchedFilesParams>("changes an object", R"({"changes":{}})", error::not_array),
      fails<DidChangeWatchedFilesParams>("no changes key", "{}", invalid_argument),
      same<CreateFilesParams>("no files", R"({"files":[]})"),
      same<RenameFilesParams>("a rename", R"({"files":[{"oldUri":"file:///a","newUri":"file:///b"}]})"),
      same<DeleteFilesParams>("a delete", R"({"files":[{"uri":"file:///a"}]})"),
      written<FileOperationPattern>("null matches and options",
                                    R"({"glob":"**","matches":null,"options":null})", R"({"glob":"**"})"),
      same<FileOperationPattern>("empty options", R"({"glob":"**","options":{}})"),
      written<FileOperationPattern>("an unknown kind reads as file", R"({"glob":"**","matches":"dir"})",
                                    R"({"glob":"**","matches":"file"})"),
      fails<FileOperationPattern>("numeric matches", R"({"glob":"**","matches":1})", error::not_string),
      same<RelativePattern>("a base URI", R"({"baseUri":"file:///w","pattern":"*.sysml"})"),
      same<RelativePattern>("a base folder", R"({"baseUri":{"uri":"file:///w","name":"w"},"pattern":"*"})"),
      fails<RelativePattern>("a folder without name", R"({"baseUri":{"uri":"file:///w"},"pattern":"*"})",
                             error::exhausted_variants),
      fails<RelativePattern>("a numeric base", R"({"baseUri":1,"pattern":"*"})", error::exhausted_variants),
      fails<RelativePattern>("a base that is no URI", R"({"baseUri":"a b","pattern":"*"})",
                             error::exhausted_variants),
      same<ResourceOperation>("any kind", R"({"kind":"anything"})"),
      written<ResourceOperation>("a null annotation", R"({"kind":"create","annotationId":null})",
                                 R"({"kind":"create"})"),
  });
}

TEST(TextSyncNotifications, ContentChanges) {
  run_cases({
      same<DidChangeTextDocumentParams>("a whole-text and a ranged change",
                                        "{" VERSIONED
                                        R"(,"contentChanges":[{"text":"all"},{"range":)" NORVEX_JSON_RANGE
                                        R"(,"text":"x"}]})"),
      written<DidChangeTextDocumentParams>("a range length from a double",
                                           "{" VERSIONED R"(,"contentChanges":[{"range":)" NORVEX_JSON_RANGE
                                           R"(,"rangeLength":3.0,"text":""}]})",
                                           "{" VERSIONED R"(,"contentChanges":[{"range":)" NORVEX_JSON_RANGE
                                           R"(,"rangeLength":3,"text":""}]})"),
      // A malformed ranged change is an error, never a replacement of the whole document.
      fails<DidChangeTextDocumentParams>("a range that is a string",
                                         "{" VERSIONED R"(,"contentChanges":[{"range":"0:1","text":"x"}]})",
                                         invalid_argument),
      fails<DidChangeTextDocumentParams>(
          "a range without end",
          "{" VERSIONED R"(,"contentChanges":[{"range":{"start":{"line":0,"character":0}},"text":"x"}]})",
          invalid_argument),
      fails<DidChangeTextDocumentParams>(
          "a ranged change without text",
          "{" VERSIONED R"(,"contentChanges":[{"range":)" NORVEX_JSON_RANGE "}]}", invalid_argument),
      fails<DidChangeTextDocumentParams>("no version", "{" NORVEX_JSON_DOCUMENT R"(,"contentChanges":[]})",
                                         invalid_argument),
      fails<DidChangeTextDocumentParams>("no changes", "{" VERSIONED "}", invalid_argument),
  });
}

}  // namespace
}  // namespace norvex::protocol::lsp

// Progress parameters and the requests at a text position: JSON in, then the error or the JSON
// written back.
#include <gtest/gtest.h>

#include "protocol.lsp/records.hpp"
#include "protocol.lsp/tests/json_fragments.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

TEST(ProgressAndPositionParams, ReadAndWriteBack) {
  run_cases({
      written<WorkDoneProgressParams>("a null token", R"({"workDoneToken":null})", "{}"),
      same<WorkDoneProgressParams>("empty", "{}"),
      fails<WorkDoneProgressParams>("a boolean token", R"({"workDoneToken":true})",
                                    error::exhausted_variants),
      same<PartialResultParams>("a string token", R"({"partialResultToken":"p"})"),
      fails<WorkDoneProgressCreateParams>("a null token", R"({"token":null})", error::exhausted_variants),
      fails<WorkDoneProgressCreateParams>("no token", "{}", invalid_argument),
      same<WorkDoneProgressCancelParams>("a number token", R"({"token":4})"),
      fails<TextDocumentPositionParams>("no position", "{" NORVEX_JSON_DOCUMENT "}", invalid_argument),
      fails<TextDocumentPositionParams>("no text document", "{" NORVEX_JSON_POSITION "}", invalid_argument),
      same<HoverParams>("the base only", "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION "}"),
      written<HoverParams>("the base first, then the token",
                           R"({"workDoneToken":1,)" NORVEX_JSON_POSITION "," NORVEX_JSON_DOCUMENT "}",
                           "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION R"(,"workDoneToken":1})"),
      // Bases are read last: a bad token is reported before the missing position.
      fails<DefinitionParams>("a bad token and no position",
                              R"({"workDoneToken":true,)" NORVEX_JSON_DOCUMENT "}",
                              error::exhausted_variants),
      written<ReferenceParams>(
          "key order: base, mixins, own",
          R"({"context":{"includeDeclaration":true},"partialResultToken":"p","workDoneToken":"w",)" NORVEX_JSON_DOCUMENT
          "," NORVEX_JSON_POSITION "}",
          "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION
          R"(,"workDoneToken":"w","partialResultToken":"p","context":{"includeDeclaration":true}})"),
      fails<ReferenceParams>("no context", "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION "}",
                             invalid_argument),
      fails<ReferenceParams>("an empty context",
                             "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION R"(,"context":{}})",
                             invalid_argument),
      written<CompletionParams>("a null context",
                                "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION R"(,"context":null})",
                                "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION "}"),
      fails<CompletionParams>("an empty context",
                              "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION R"(,"context":{}})",
                              invalid_argument),
      same<CompletionParams>("a context", "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION
                                          R"(,"context":{"triggerKind":2,"triggerCharacter":"."}})"),
      written<RenameParams>(
          "own members in order",
          R"({"newName":"","position":{"line":1,"character":2},"workDoneToken":3,)" NORVEX_JSON_DOCUMENT "}",
          R"({"workDoneToken":3,)" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION R"(,"newName":""})"),
      fails<RenameParams>("a numeric name",
                          "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION R"(,"newName":1})",
                          error::not_string),
      same<SelectionRangeParams>("no positions", "{" NORVEX_JSON_DOCUMENT R"(,"positions":[]})"),
      fails<SelectionRangeParams>("positions an object", "{" NORVEX_JSON_DOCUMENT R"(,"positions":{}})",
                                  error::not_array),
      fails<SelectionRangeParams>("one bad position",
                                  "{" NORVEX_JSON_DOCUMENT
                                  R"(,"positions":[{"line":0,"character":0},{"line":-1,"character":0}]})",
                                  error::not_exact),
      same<ImplementationParams>("tokens after the base", "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION
                                                          R"(,"workDoneToken":1,"partialResultToken":2})"),
      same<TypeDefinitionParams>("the base only", "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION "}"),
      same<DeclarationParams>("the base only", "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION "}"),
      same<DocumentHighlightParams>("the base only", "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION "}"),
      same<MonikerParams>("the base only", "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION "}"),
      same<LinkedEditingRangeParams>("the base only", "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION "}"),
      same<PrepareRenameParams>("a token",
                                "{" NORVEX_JSON_DOCUMENT "," NORVEX_JSON_POSITION R"(,"workDoneToken":"t"})"),
  });
}

}  // namespace
}  // namespace norvex::protocol::lsp

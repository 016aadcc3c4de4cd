// Semantic tokens, inline values and inlay hints: JSON in, then the error or the JSON written back.
#include <gtest/gtest.h>

#include "protocol.lsp/records.hpp"
#include "protocol.lsp/tests/json_fragments.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

TEST(SemanticTokenAndInlineValueRecords, ReadAndWriteBack) {
  using DeltaResult = std::variant<std::monostate, SemanticTokens, SemanticTokensDelta>;
  run_cases({
      same<SemanticTokensParams>("only the document", "{" NORVEX_JSON_DOCUMENT "}"),
      fails<SemanticTokensDeltaParams>("no previous result", "{" NORVEX_JSON_DOCUMENT "}", invalid_argument),
      fails<SemanticTokensRangeParams>("no range", "{" NORVEX_JSON_DOCUMENT "}", invalid_argument),
      same<SemanticTokensDeltaParams>("a previous result",
                                      "{" NORVEX_JSON_DOCUMENT R"(,"previousResultId":"4"})"),
      same<SemanticTokensDelta>("no edits", R"({"edits":[]})"),
      written<SemanticTokensDelta>("a null result id", R"({"resultId":null,"edits":[]})", R"({"edits":[]})"),
      fails<SemanticTokensDelta>("no edits key", "{}", invalid_argument),
      fails<SemanticTokensDelta>("null edits", R"({"edits":null})", error::not_array),
      fails<SemanticTokensDelta>("a negative start", R"({"edits":[{"start":-1,"deleteCount":0}]})",
                                 error::not_exact),
      written<SemanticTokensDelta>(
          "numbers by the unsigned rule",
          R"({"edits":[{"start":2.0,"deleteCount":0,"data":null},{"start":0,"deleteCount":1,"data":[1,2.0]}]})",
          R"({"edits":[{"start":2,"deleteCount":0},{"start":0,"deleteCount":1,"data":[1,2]}]})"),
      fails<SemanticTokensDeltaPartialResult>("no edits", "{}", invalid_argument),
      same<SemanticTokensDeltaPartialResult>("empty edits", R"({"edits":[]})"),
      same<InlineValueContext>("a negative frame",
                               R"({"frameId":-5,"stoppedLocation":)" NORVEX_JSON_RANGE "}"),
      written<InlineValueContext>("a frame from a double",
                                  R"({"frameId":3.0,"stoppedLocation":)" NORVEX_JSON_RANGE "}",
                                  R"({"frameId":3,"stoppedLocation":)" NORVEX_JSON_RANGE "}"),
      fails<InlineValueContext>("a fractional frame",
                                R"({"frameId":1.5,"stoppedLocation":)" NORVEX_JSON_RANGE "}",
                                error::not_exact),
      fails<InlineValueContext>("a frame above the signed range", R"({"frameId":9223372036854775808})",
                                error::not_exact),
      fails<InlineValueContext>("a string frame", R"({"frameId":"1"})", error::not_number),
      fails<InlineValueContext>("no frame", R"({"stoppedLocation":)" NORVEX_JSON_RANGE "}", invalid_argument),
      fails<InlineValueParams>("no context", "{" NORVEX_JSON_DOCUMENT R"(,"range":)" NORVEX_JSON_RANGE "}",
                               invalid_argument),
      written<InlayHintParams>("a partial result token is not a member",
                               R"({"partialResultToken":1,)" NORVEX_JSON_DOCUMENT
                               R"(,"range":)" NORVEX_JSON_RANGE "}",
                               "{" NORVEX_JSON_DOCUMENT R"(,"range":)" NORVEX_JSON_RANGE "}"),
      fails<InlineValueVariableLookup>("no case flag", R"({"range":)" NORVEX_JSON_RANGE "}",
                                       invalid_argument),
      fails<InlineValueVariableLookup>("a numeric case flag",
                                       R"({"range":)" NORVEX_JSON_RANGE R"(,"caseSensitiveLookup":1})",
                                       error::not_bool),
      written<InlineValueVariableLookup>("a null name",
                                         R"({"range":)" NORVEX_JSON_RANGE
                                         R"(,"variableName":null,"caseSensitiveLookup":true})",
                                         R"({"range":)" NORVEX_JSON_RANGE R"(,"caseSensitiveLookup":true})"),
      // The inline value alternatives are chosen by their required members, in trial order.
      same<InlineValue>("text", R"({"range":)" NORVEX_JSON_RANGE R"(,"text":"t"})"),
      written<InlineValue>("text wins over a lookup",
                           R"({"range":)" NORVEX_JSON_RANGE R"(,"text":"t","caseSensitiveLookup":true})",
                           R"({"range":)" NORVEX_JSON_RANGE R"(,"text":"t"})"),
      written<InlineValue>("a text of another kind makes an expression",
                           R"({"range":)" NORVEX_JSON_RANGE R"(,"text":1})",
                           R"({"range":)" NORVEX_JSON_RANGE "}"),
      fails<InlineValue>("an invalid range", R"({"range":5,"text":"t"})", error::exhausted_variants),
      same<DeltaResult>("no result", "null"),
      written<DeltaResult>("data and edits read as tokens", R"({"data":[1],"edits":[]})", R"({"data":[1]})"),
      same<DeltaResult>("edits alone", R"({"edits":[]})"),
  });
}

}  // namespace
}  // namespace norvex::protocol::lsp

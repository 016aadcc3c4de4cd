// Completion and signature records and the semantic-token options: JSON in, then the error or the
// JSON written back.
#include <gtest/gtest.h>

#include "protocol.lsp/records.hpp"
#include "protocol.lsp/tests/json_fragments.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

#define LEGEND R"("legend":{"tokenTypes":[],"tokenModifiers":[]})"

TEST(CompletionAndSignatureRecords, ReadAndWriteBack) {
  run_cases({
      written<CompletionItem>("a label only", R"({"label":"l"})", R"({"label":"l","data":null})"),
      written<CompletionItem>("null data", R"({"label":"l","data":null})", R"({"label":"l"})"),
      fails<CompletionItem>("no label", "{}", invalid_argument),
      fails<CompletionItem>("a null label", R"({"label":null})", error::not_string),
      same<CompletionItem>(
          "every member, in order",
          R"({"label":"l","labelDetails":{"detail":"d"},"kind":7,"tags":[1],"detail":"d","documentation":"doc",)"
          R"("deprecated":false,"preselect":true,"sortText":"s","filterText":"f","insertText":"i","insertTextFormat":2,)"
          R"("insertTextMode":1,"textEdit":{"range":)" NORVEX_JSON_RANGE
          R"(,"newText":"n"},"textEditText":"t","additionalTextEdits":[],)"
          R"("commitCharacters":["."],"command":{"title":"t","command":"c"},"data":{"id":1}})"),
      same<CompletionItem>("an insert and replace edit",
                           R"({"label":"l","textEdit":{"newText":"n","insert":)" NORVEX_JSON_RANGE
                           R"(,"replace":)" NORVEX_JSON_RANGE R"(},"data":1})"),
      written<CompletionItem>(
          "a text edit wins over insert and replace",
          R"({"label":"l","textEdit":{"range":)" NORVEX_JSON_RANGE
          R"(,"newText":"n","insert":)" NORVEX_JSON_RANGE R"(,"replace":)" NORVEX_JSON_RANGE R"(},"data":1})",
          R"({"label":"l","textEdit":{"range":)" NORVEX_JSON_RANGE R"(,"newText":"n"},"data":1})"),
      written<CompletionItem>("a null text edit", R"({"label":"l","textEdit":null,"data":1})",
                              R"({"label":"l","data":1})"),
      fails<CompletionItem>("a numeric text edit", R"({"label":"l","textEdit":5})",
                            error::exhausted_variants),
      fails<CompletionItem>("a text edit with new text alone", R"({"label":"l","textEdit":{"newText":"n"}})",
                            error::exhausted_variants),
      same<CompletionItem>("markup documentation",
                           R"({"label":"l","documentation":{"kind":"markdown","value":"x"},"data":1})"),
      written<CompletionItem>("null documentation", R"({"label":"l","documentation":null,"data":1})",
                              R"({"label":"l","data":1})"),
      fails<CompletionItem>("numeric documentation", R"({"label":"l","documentation":7})",
                            error::exhausted_variants),
      fails<CompletionItem>("array documentation", R"({"label":"l","documentation":[]})",
                            error::exhausted_variants),
      fails<CompletionItem>("a string flag", R"({"label":"l","deprecated":"true"})", error::not_bool),
      fails<CompletionItem>("a numeric commit character", R"({"label":"l","commitCharacters":[".",1]})",
                            error::not_string),
      same<SignatureHelp>("no signatures", R"({"signatures":[]})"),
      fails<SignatureHelp>("no signatures key", "{}", invalid_argument),
      written<SignatureHelp>("an active signature from a double",
                             R"({"signatures":[],"activeSignature":2.0})",
                             R"({"signatures":[],"activeSignature":2})"),
      same<SignatureHelp>("beyond 31 bits", R"({"signatures":[],"activeSignature":3000000000})"),
      fails<SignatureHelp>("a negative active signature", R"({"signatures":[],"activeSignature":-1})",
                           error::not_exact),
      fails<SignatureHelp>("a string active signature", R"({"signatures":[],"activeSignature":"0"})",
                           error::not_number),
      written<SignatureInformation>("null parameters", R"({"label":"f","parameters":null})",
                                    R"({"label":"f"})"),
      same<SignatureInformation>(
          "parameters",
          R"({"label":"f","documentation":"d","parameters":[{"label":[2,3]}],"activeParameter":0})"),
      same<SemanticTokensOptions>("the legend only", "{" LEGEND "}"),
      same<SemanticTokensOptions>("range true", "{" LEGEND R"(,"range":true})"),
      written<SemanticTokensOptions>("range any object", "{" LEGEND R"(,"range":{"x":1}})",
                                     "{" LEGEND R"(,"range":{}})"),
      written<SemanticTokensOptions>("range null", "{" LEGEND R"(,"range":null})", "{" LEGEND "}"),
      fails<SemanticTokensOptions>("range a string", "{" LEGEND R"(,"range":"yes"})",
                                   error::exhausted_variants),
      same<SemanticTokensOptions>("full with delta", "{" LEGEND R"(,"range":false,"full":{"delta":true}})"),
      fails<SemanticTokensOptions>("full with a string delta", "{" LEGEND R"(,"full":{"delta":"x"}})",
                                   error::exhausted_variants),
      fails<SemanticTokensOptions>("no legend", R"({"workDoneProgress":true})", invalid_argument),
      same<CompletionOptions>("empty", "{}"),
      same<CompletionOptions>(
          "every member",
          R"({"workDoneProgress":true,"triggerCharacters":["."],"allCommitCharacters":[";"],"resolveProvider":false,"completionItem":{"labelDetailsSupport":true}})"),
      fails<CompletionListItemDefaultsEditRange>("no replace", R"({"insert":)" NORVEX_JSON_RANGE "}",
                                                 invalid_argument),
      same<InsertReplaceEdit>(
          "an edit", R"({"newText":"n","insert":)" NORVEX_JSON_RANGE R"(,"replace":)" NORVEX_JSON_RANGE "}"),
  });
}

}  // namespace
}  // namespace norvex::protocol::lsp

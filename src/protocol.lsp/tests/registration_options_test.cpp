// Registration options and document selectors: JSON in, then the error or the JSON written back.
#include <gtest/gtest.h>

#include "protocol.lsp/records.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

TEST(RegistrationOptions, DocumentSelectors) {
  run_cases({
      written<TextDocumentRegistrationOptions>("absent: always written, as null", "{}",
                                               R"({"documentSelector":null})"),
      same<TextDocumentRegistrationOptions>("null", R"({"documentSelector":null})"),
      same<TextDocumentRegistrationOptions>("empty", R"({"documentSelector":[]})"),
      fails<TextDocumentRegistrationOptions>("an object", R"({"documentSelector":{}})", error::not_array),
      fails<TextDocumentRegistrationOptions>("a string", R"({"documentSelector":"sysml"})", error::not_array),
      fails<TextDocumentRegistrationOptions>("an empty filter", R"({"documentSelector":[{}]})",
                                             error::exhausted_variants),
      fails<TextDocumentRegistrationOptions>("a numeric filter", R"({"documentSelector":[5]})",
                                             error::exhausted_variants),
      same<TextDocumentRegistrationOptions>(
          "filters of every shape",
          R"({"documentSelector":[{"language":"sysml"},{"scheme":"file"},{"pattern":"*.kerml"},{"notebook":"j"}]})"),
      written<TextDocumentRegistrationOptions>("a null language falls to the scheme filter",
                                               R"({"documentSelector":[{"language":null,"scheme":"file"}]})",
                                               R"({"documentSelector":[{"scheme":"file"}]})"),
      fails<TextDocumentRegistrationOptions>("a numeric language",
                                             R"({"documentSelector":[{"language":1,"scheme":"file"}]})",
                                             error::exhausted_variants),
      // A filter holding "notebook" selects notebook cells only: it keeps the notebook restriction.
      same<TextDocumentRegistrationOptions>(
          "a cell filter with a language",
          R"({"documentSelector":[{"notebook":"jupyter","language":"sysml"}]})"),
      fails<TextDocumentRegistrationOptions>("a cell filter without a valid notebook",
                                             R"({"documentSelector":[{"notebook":5,"language":"sysml"}]})",
                                             error::exhausted_variants),
  });
}

TEST(RegistrationOptions, FeatureRecords) {
  run_cases({
      written<FoldingRangeRegistrationOptions>(
          "the selector before the options", R"({"id":"f","workDoneProgress":true})",
          R"({"documentSelector":null,"workDoneProgress":true,"id":"f"})"),
      written<DeclarationRegistrationOptions>(
          "the options before the selector", R"({"id":"d","workDoneProgress":true})",
          R"({"workDoneProgress":true,"documentSelector":null,"id":"d"})"),
      fails<DeclarationRegistrationOptions>("the options are read before the selector",
                                            R"({"workDoneProgress":1,"documentSelector":1})",
                                            error::not_bool),
      fails<FoldingRangeRegistrationOptions>("the selector is read before the options",
                                             R"({"workDoneProgress":1,"documentSelector":1})",
                                             error::not_array),
      written<HoverRegistrationOptions>("empty", "{}", R"({"documentSelector":null})"),
      fails<SemanticTokensRegistrationOptions>("empty: the legend is required", "{}", invalid_argument),
      fails<DiagnosticRegistrationOptions>("empty: the diagnostic options are required", "{}",
                                           invalid_argument),
      fails<TextDocumentChangeRegistrationOptions>("empty: no sync kind", "{}", invalid_argument),
      written<CallHierarchyRegistrationOptions>("a null id", R"({"id":null})",
                                                R"({"documentSelector":null})"),
      fails<CallHierarchyRegistrationOptions>("a numeric id before a bad selector",
                                              R"({"id":5,"documentSelector":5})", error::not_string),
      written<TextDocumentChangeRegistrationOptions>("a sync kind from a double", R"({"syncKind":2.0})",
                                                     R"({"documentSelector":null,"syncKind":2})"),
      same<TextDocumentChangeRegistrationOptions>("an undefined sync kind",
                                                  R"({"documentSelector":null,"syncKind":9})"),
      fails<TextDocumentChangeRegistrationOptions>("a string sync kind", R"({"syncKind":"2"})",
                                                   error::not_number),
      fails<TextDocumentChangeRegistrationOptions>("a fractional sync kind", R"({"syncKind":1.5})",
                                                   error::not_exact),
      written<MonikerRegistrationOptions>("no id member", R"({"id":"x"})", R"({"documentSelector":null})"),
      same<SemanticTokensRegistrationOptions>(
          "every member",
          R"({"documentSelector":[{"language":"sysml"}],"workDoneProgress":false,"legend":{"tokenTypes":["type"],"tokenModifiers":[]},"range":true,"full":{"delta":true},"id":"s"})"),
      same<InlayHintRegistrationOptions>(
          "options first",
          R"({"workDoneProgress":true,"resolveProvider":true,"documentSelector":null,"id":"i"})"),
      same<TextDocumentSaveRegistrationOptions>("include text",
                                                R"({"documentSelector":null,"includeText":true})"),
      same<CompletionRegistrationOptions>(
          "completion", R"({"documentSelector":null,"triggerCharacters":["."],"resolveProvider":true})"),
      same<SignatureHelpRegistrationOptions>("signature help",
                                             R"({"documentSelector":null,"triggerCharacters":["("]})"),
      same<DocumentSymbolRegistrationOptions>("a label", R"({"documentSelector":null,"label":"SysML"})"),
      same<CodeActionRegistrationOptions>(
          "code actions",
          R"({"documentSelector":null,"workDoneProgress":true,"codeActionKinds":["quickfix"],"resolveProvider":false})"),
      same<DocumentOnTypeFormattingRegistrationOptions>(
          "on type", R"({"documentSelector":null,"firstTriggerCharacter":";","moreTriggerCharacter":["}"]})"),
      same<ImplementationRegistrationOptions>(
          "an id last", R"({"documentSelector":null,"workDoneProgress":true,"id":"i"})"),
      written<TextDocumentColorPresentationRequestRegistrationOptions>(
          "progress first, the selector always", R"({"workDoneProgress":true})",
          R"({"workDoneProgress":true,"documentSelector":null})"),
      same<RenameRegistrationOptions>("rename", R"({"documentSelector":null,"prepareProvider":true})"),
  });
}

}  // namespace
}  // namespace norvex::protocol::lsp

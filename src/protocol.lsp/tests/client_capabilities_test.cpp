// Client capability leaves and the small records nested in larger ones: JSON in, then the error or
// the JSON written back.
#include <gtest/gtest.h>

#include "protocol.lsp/records.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

TEST(ClientCapabilityRecords, ReadAndWriteBack) {
  run_cases({
      same<ParameterInformation>("a text label", R"({"label":"x"})"),
      same<ParameterInformation>("an offset label", R"({"label":[3,7]})"),
      written<ParameterInformation>("an offset from a double", R"({"label":[3.0,7]})", R"({"label":[3,7]})"),
      fails<ParameterInformation>("one offset", R"({"label":[3]})", error::exhausted_variants),
      fails<ParameterInformation>("three offsets", R"({"label":[3,7,9]})", error::exhausted_variants),
      fails<ParameterInformation>("a negative offset", R"({"label":[-1,2]})", error::exhausted_variants),
      fails<ParameterInformation>("a fractional offset", R"({"label":[1.5,2]})", error::exhausted_variants),
      fails<ParameterInformation>("a null label", R"({"label":null})", error::exhausted_variants),
      fails<ParameterInformation>("an object label", R"({"label":{}})", error::exhausted_variants),
      fails<ParameterInformation>("no label, whatever the documentation", R"({"documentation":5})",
                                  invalid_argument),
      written<ParameterInformation>("null documentation is absent", R"({"label":"x","documentation":null})",
                                    R"({"label":"x"})"),
      same<ParameterInformation>("text documentation", R"({"label":"x","documentation":"d"})"),
      same<ParameterInformation>("markup documentation",
                                 R"({"label":"x","documentation":{"kind":"markdown","value":"x"}})"),
      fails<ParameterInformation>("numeric documentation", R"({"label":"x","documentation":5})",
                                  error::exhausted_variants),
      fails<ParameterInformation>("markup without value",
                                  R"({"label":"x","documentation":{"kind":"markdown"}})",
                                  error::exhausted_variants),
      written<HoverClientCapabilities>("an unknown format reads as plaintext",
                                       R"({"contentFormat":["markdown","html"]})",
                                       R"({"contentFormat":["markdown","plaintext"]})"),
      fails<HoverClientCapabilities>("a format that is no array", R"({"contentFormat":"markdown"})",
                                     error::not_array),
      fails<HoverClientCapabilities>("a numeric format", R"({"contentFormat":[1]})", error::not_string),
      written<HoverClientCapabilities>("null formats", R"({"contentFormat":null})", "{}"),
      same<HoverClientCapabilities>("no formats", R"({"contentFormat":[]})"),
      written<RenameClientCapabilities>("a behaviour from a double",
                                        R"({"prepareSupportDefaultBehavior":1.0})",
                                        R"({"prepareSupportDefaultBehavior":1})"),
      same<RenameClientCapabilities>("an undefined behaviour", R"({"prepareSupportDefaultBehavior":7})"),
      fails<RenameClientCapabilities>("above one byte", R"({"prepareSupportDefaultBehavior":256})",
                                      error::not_exact),
      fails<RenameClientCapabilities>("fractional", R"({"prepareSupportDefaultBehavior":0.5})",
                                      error::not_exact),
      fails<RenameClientCapabilities>("a string", R"({"prepareSupportDefaultBehavior":"1"})",
                                      error::not_number),
      fails<ShowDocumentClientCapabilities>("empty", "{}", invalid_argument),
      fails<ShowDocumentClientCapabilities>("support null", R"({"support":null})", error::not_bool),
      same<ShowDocumentClientCapabilities>("support false", R"({"support":false})"),
      same<ExecutionSummary>("the largest order", R"({"executionOrder":18446744073709551615})"),
      fails<ExecutionSummary>("a negative order", R"({"executionOrder":-1})", error::not_exact),
      fails<ExecutionSummary>("a fractional order", R"({"executionOrder":1.5})", error::not_exact),
      fails<ExecutionSummary>("a string order", R"({"executionOrder":"1"})", error::not_number),
      fails<ExecutionSummary>("a null order", R"({"executionOrder":null})", error::not_number),
      written<ExecutionSummary>("success null", R"({"executionOrder":2,"success":null})",
                                R"({"executionOrder":2})"),
      written<MarkdownClientCapabilities>("tags null", R"({"parser":"p","allowedTags":null})",
                                          R"({"parser":"p"})"),
      fails<MarkdownClientCapabilities>("a numeric tag", R"({"parser":"p","allowedTags":["b",3]})",
                                        error::not_string),
      fails<MarkdownClientCapabilities>("no parser", R"({"version":"1"})", invalid_argument),
      same<DefinitionClientCapabilities>("every capability empty", "{}"),
      fails<FileOperationClientCapabilities>("a string flag", R"({"didCreate":"yes"})", error::not_bool),
      written<FileOperationClientCapabilities>(
          "flags in table order", R"({"willDelete":true,"dynamicRegistration":false,"didCreate":true})",
          R"({"dynamicRegistration":false,"didCreate":true,"willDelete":true})"),
      written<SemanticTokensOptionsRange>("any object", R"({"delta":true})", "{}"),
      fails<SemanticTokensOptionsRange>("true", "true", invalid_argument),
      fails<SemanticTokensOptionsRange>("an array", "[]", invalid_argument),
      fails<CodeDescription>("a numeric href", R"({"href":5})", invalid_argument),
      same<CodeDescription>("an href", R"({"href":"https://example.org/rules#r1"})"),
      same<WorkspaceSymbolLocation>("a uri", R"({"uri":"file:///a"})"),
      same<InitializeResultServerInfo>("a server", R"({"name":"norvex","version":"1"})"),
      same<CodeActionDisabled>("a reason", R"({"reason":"r"})"),
      same<RegularExpressionsClientCapabilities>("an engine",
                                                 R"({"engine":"ECMAScript","version":"ES2020"})"),
  });
}

}  // namespace
}  // namespace norvex::protocol::lsp

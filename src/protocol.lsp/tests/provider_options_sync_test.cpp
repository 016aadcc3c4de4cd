// Provider options, contexts and document synchronisation: JSON in, then the error or the JSON
// written back.
#include <gtest/gtest.h>

#include <string>

#include "protocol.lsp/records.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

TEST(ProviderOptionAndSyncRecords, ReadAndWriteBack) {
  run_cases({
      fails<VersionedTextDocumentIdentifier>("empty: the own member first", "{}", invalid_argument),
      fails<VersionedTextDocumentIdentifier>("no uri", R"({"version":3})", invalid_argument),
      written<VersionedTextDocumentIdentifier>("the base's members first",
                                               R"({"version":3,"uri":"file:///a"})",
                                               R"({"uri":"file:///a","version":3})"),
      written<OptionalVersionedTextDocumentIdentifier>("an absent version is written as null",
                                                       R"({"uri":"file:///a"})",
                                                       R"({"uri":"file:///a","version":null})"),
      same<OptionalVersionedTextDocumentIdentifier>("a version", R"({"uri":"file:///a","version":-1})"),
      written<WorkspaceUnchangedDocumentDiagnosticReport>(
          "base members first, then uri and version",
          R"({"uri":"file:///a","resultId":"r","kind":"unchanged"})",
          R"({"kind":"unchanged","resultId":"r","uri":"file:///a","version":null})"),
      fails<WorkspaceUnchangedDocumentDiagnosticReport>(
          "a wrong kind", R"({"uri":"file:///a","resultId":"r","kind":"full"})", invalid_argument),
      written<TextDocumentSyncOptions>("save null is absent", R"({"save":null})", "{}"),
      same<TextDocumentSyncOptions>("save true", R"({"save":true})"),
      same<TextDocumentSyncOptions>("save options", R"({"openClose":true,"change":2,"save":{}})"),
      same<TextDocumentSyncOptions>("save options with text", R"({"save":{"includeText":false}})"),
      fails<TextDocumentSyncOptions>("save a number", R"({"save":1})", error::exhausted_variants),
      fails<TextDocumentSyncOptions>("save a string", R"({"save":"yes"})", error::exhausted_variants),
      fails<TextDocumentSyncOptions>("include text a number", R"({"save":{"includeText":1}})",
                                     error::exhausted_variants),
      same<WorkspaceFoldersServerCapabilities>("a string", R"({"changeNotifications":"id"})"),
      same<WorkspaceFoldersServerCapabilities>("false", R"({"supported":true,"changeNotifications":false})"),
      written<WorkspaceFoldersServerCapabilities>("null", R"({"changeNotifications":null})", "{}"),
      fails<WorkspaceFoldersServerCapabilities>("a number", R"({"changeNotifications":1})",
                                                error::exhausted_variants),
      written<FormattingOptions>(
          "tab size from a double, other members dropped",
          R"({"tabSize":4.0,"insertSpaces":true,"x-custom":1,"trimFinalNewlines":null})",
          R"({"tabSize":4,"insertSpaces":true})"),
      fails<FormattingOptions>("a fractional tab size", R"({"tabSize":4.5,"insertSpaces":true})",
                               error::not_exact),
      fails<FormattingOptions>("a negative tab size", R"({"tabSize":-1,"insertSpaces":true})",
                               error::not_exact),
      fails<FormattingOptions>("a string tab size", R"({"tabSize":"4","insertSpaces":true})",
                               error::not_number),
      fails<FormattingOptions>("insert spaces null", R"({"tabSize":4,"insertSpaces":null})", error::not_bool),
      fails<ReferenceContext>("null", R"({"includeDeclaration":null})", error::not_bool),
      fails<ReferenceContext>("absent", "{}", invalid_argument),
      written<CodeActionOptions>("an unknown kind reads as the empty kind",
                                 R"({"codeActionKinds":["quickfix","refactor.move"]})",
                                 R"({"codeActionKinds":["quickfix",""]})"),
      written<CodeActionOptions>("kinds null", R"({"codeActionKinds":null})", "{}"),
      fails<CodeActionOptions>("a numeric kind", R"({"codeActionKinds":[1]})", error::not_string),
      fails<BaseSymbolInformation>("a kind above one byte", R"({"name":"n","kind":300})", error::not_exact),
      same<BaseSymbolInformation>("an undefined kind",
                                  R"({"name":"n","kind":0,"tags":[1],"containerName":"c"})"),
      fails<ExecuteCommandOptions>("commands null", R"({"commands":null})", error::not_array),
      fails<ExecuteCommandOptions>("no commands", "{}", invalid_argument),
      written<WorkspaceFoldersInitializeParams>("folders null", R"({"workspaceFolders":null})", "{}"),
      same<WorkspaceFoldersInitializeParams>("no folders", R"({"workspaceFolders":[]})"),
      written<HoverOptions>("work done progress null", R"({"workDoneProgress":null})", "{}"),
      fails<HoverOptions>("work done progress a string", R"({"workDoneProgress":"yes"})", error::not_bool),
      same<SemanticTokensLegend>("a legend", R"({"tokenTypes":["type"],"tokenModifiers":[]})"),
      same<FileEvent>("an undefined change type", R"({"uri":"file:///a","type":9})"),
      same<CompletionContext>("a trigger", R"({"triggerKind":2,"triggerCharacter":"."})"),
      same<SignatureHelpOptions>("triggers", R"({"triggerCharacters":["("],"retriggerCharacters":[","]})"),
      same<DocumentOnTypeFormattingOptions>("on type",
                                            R"({"firstTriggerCharacter":";","moreTriggerCharacter":["}"]})"),
      same<Unregistration>("an unregistration", R"({"id":"1","method":"textDocument/didOpen"})"),
      same<DeleteFileOptions>("delete options", R"({"recursive":true,"ignoreIfNotExists":false})"),
  });
}

TEST(ProviderOptionAndSyncRecords, OwnMembersAreReadBeforeTheBase) {
  // Both members are wrong: the own member's check is the one reported.
  const auto read =
      boost::json::try_value_to<VersionedTextDocumentIdentifier>(boost::json::parse(R"({"uri":5})"));
  ASSERT_FALSE(read);
  EXPECT_NE(std::string(read.error().location().function_name()).find("VersionedTextDocumentIdentifier"),
            std::string::npos);
}

}  // namespace
}  // namespace norvex::protocol::lsp

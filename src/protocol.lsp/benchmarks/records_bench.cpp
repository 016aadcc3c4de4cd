// Conversion times of the largest messages of everyday editing (a completion list's items, a change
// notification with many edits, a workspace-wide edit, a document's diagnostics) and of the largest
// parameter record, the initialize request.
#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory_resource>
#include <string>

#include "protocol.lsp/methods.hpp"
#include "protocol.lsp/records.hpp"
#include "testing/build_paths.hpp"

namespace {

using namespace norvex::protocol::lsp;
using norvex::protocol::Range;

std::pmr::vector<CompletionItem> completion_items(std::size_t count) {
  std::pmr::vector<CompletionItem> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    CompletionItem item;
    item.label = "PartDefinition" + std::to_string(i);
    item.kind = CompletionItemKind::Class;
    item.detail = "part def";
    item.documentation = MarkupContent{MarkupKind::Markdown, "A part definition of the model."};
    item.sortText = std::to_string(i);
    item.textEdit = norvex::protocol::TextEdit{Range{{i, 4}, {i, 8}}, std::pmr::string(item.label)};
    items.push_back(std::move(item));
  }
  return items;
}

DidChangeTextDocumentParams change(std::size_t edits) {
  DidChangeTextDocumentParams params;
  params.textDocument.uri = boost::urls::url("file:///C%3A/work/model.sysml");
  params.textDocument.version = 42;
  for (std::uint64_t i = 0; i < edits; ++i) {
    params.contentChanges.emplace_back(
        TextDocumentContentChangeEvent0{Range{{i, 0}, {i, 3}}, std::nullopt, "abc"});
  }
  return params;
}

template <class T>
void read(benchmark::State& state, const T& value) {
  const boost::json::value input = boost::json::value_from(value);
  for (auto _ : state) {
    auto result = boost::json::try_value_to<T>(input);
    if (!result) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(result);
  }
}

template <class T>
void write(benchmark::State& state, const T& value) {
  for (auto _ : state) {
    boost::json::value written = boost::json::value_from(value);
    benchmark::DoNotOptimize(written);
  }
}

// An initialize request as an editor sends it, every capability tree filled.
InitializeParams initialize_params() {
  std::ifstream file(std::string(NORVEX_SOURCE_DIR) + "/src/protocol.lsp/tests/data/initialize_request.json");
  const boost::json::value request =
      boost::json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
  return boost::json::value_to<InitializeParams>(request.at("params"));
}

// An edit of 1,000 documents, 10 edits each, as a rename across a workspace gives.
WorkspaceEdit workspace_edit() {
  WorkspaceEdit edit;
  auto& changes = edit.changes.emplace();
  changes.reserve(1'000);
  for (std::uint64_t document = 0; document < 1'000; ++document) {
    auto& edits =
        changes[boost::urls::url("file:///C%3A/work/models/part" + std::to_string(document) + ".sysml")];
    for (std::uint64_t line = 0; line < 10; ++line)
      edits.push_back({Range{{line, 4}, {line, 12}}, "Renamed"});
  }
  return edit;
}

PublishDiagnosticsParams diagnostics() {
  PublishDiagnosticsParams params;
  params.uri = boost::urls::url("file:///C%3A/work/model.sysml");
  params.diagnostics.reserve(10'000);
  for (std::uint64_t i = 0; i < 10'000; ++i) {
    Diagnostic diagnostic;
    diagnostic.range = Range{{i, 0}, {i, 20}};
    diagnostic.severity = norvex::DiagnosticSeverity::warning;
    diagnostic.code = std::pmr::string("unresolved-reference");
    diagnostic.source = "sysml";
    diagnostic.message = "Could not resolve the name 'Engine' in the scope of 'Vehicle'";
    params.diagnostics.push_back(std::move(diagnostic));
  }
  return params;
}

// The server's answer to "initialize": every capability it announces, as its handler builds them.
InitializeResult<norvex::protocol::LSPAny> initialize_result() {
  InitializeResult<norvex::protocol::LSPAny> result;
  auto& capabilities = result.capabilities;
  capabilities.positionEncoding = PositionEncodingKind::UTF16;
  capabilities.textDocumentSync =
      TextDocumentSyncOptions{true, TextDocumentSyncKind::Incremental, false, false, true};
  capabilities.completionProvider =
      CompletionOptions{{}, std::pmr::vector<std::pmr::string>{".", ":"}, {}, true, {}};
  capabilities.hoverProvider = true;
  capabilities.signatureHelpProvider = SignatureHelpOptions{{}, std::pmr::vector<std::pmr::string>{"("}, {}};
  capabilities.definitionProvider = true;
  capabilities.referencesProvider = true;
  capabilities.documentHighlightProvider = true;
  capabilities.documentSymbolProvider = DocumentSymbolOptions{{}, std::pmr::string("SysML")};
  capabilities.codeActionProvider =
      CodeActionOptions{{}, std::pmr::vector<CodeActionKind>{CodeActionKind::QuickFix}, true};
  capabilities.workspaceSymbolProvider = true;
  capabilities.documentFormattingProvider = true;
  capabilities.documentRangeFormattingProvider = true;
  capabilities.renameProvider = RenameOptions{{}, true};
  capabilities.foldingRangeProvider = true;
  capabilities.selectionRangeProvider = true;
  SemanticTokensOptions tokens;
  for (const char* type :
       {"namespace", "type", "class", "enum", "interface", "struct", "typeParameter", "parameter", "variable",
        "property", "enumMember", "function", "keyword", "comment", "string", "number", "operator"}) {
    tokens.legend.tokenTypes.emplace_back(type);
  }
  for (const char* modifier : {"declaration", "definition", "readonly", "abstract", "deprecated"}) {
    tokens.legend.tokenModifiers.emplace_back(modifier);
  }
  tokens.range = true;
  tokens.full = SemanticTokensOptionsFull{true};
  capabilities.semanticTokensProvider = std::move(tokens);
  capabilities.workspace = ServerCapabilitiesWorkspace{WorkspaceFoldersServerCapabilities{true, true}, {}};
  capabilities.experimental = boost::json::object{{"astProvider", true}};
  result.serverInfo = InitializeResultServerInfo{"norvex", std::pmr::string("0.8.6")};
  return result;
}

// A full semantic-tokens answer of 100,000 integers (20,000 tokens).
std::optional<SemanticTokens> semantic_tokens() {
  SemanticTokens tokens;
  tokens.resultId = "1";
  tokens.data.reserve(100'000);
  for (std::uint64_t i = 0; i < 100'000; ++i) tokens.data.push_back(i % 5 == 0 ? i % 3 : i % 17);
  return tokens;
}

void ReadCompletionItems(benchmark::State& state) { read(state, completion_items(5'000)); }
void WriteCompletionItems(benchmark::State& state) { write(state, completion_items(5'000)); }
void ReadContentChanges(benchmark::State& state) { read(state, change(1'000)); }
void WriteContentChanges(benchmark::State& state) { write(state, change(1'000)); }
void ReadInitializeParams(benchmark::State& state) { read(state, initialize_params()); }
void WriteWorkspaceEdit(benchmark::State& state) { write(state, workspace_edit()); }
void WritePublishDiagnostics(benchmark::State& state) { write(state, diagnostics()); }

// Through the method entry points, as the method registry converts results.
void WriteInitializeResult(benchmark::State& state) {
  const auto result = initialize_result();
  for (auto _ : state)
    benchmark::DoNotOptimize(norvex::protocol::lsp::write<methods::Initialize::Result>(result));
}
void WriteSemanticTokens(benchmark::State& state) {
  const auto result = semantic_tokens();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        norvex::protocol::lsp::write<methods::TextDocumentSemanticTokensFull::Result>(result));
  }
}
void ReadSemanticTokens(benchmark::State& state) {
  const boost::json::value input =
      norvex::protocol::lsp::write<methods::TextDocumentSemanticTokensFull::Result>(semantic_tokens());
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        norvex::protocol::lsp::read<methods::TextDocumentSemanticTokensFull::Result>(input));
  }
}
void WriteInitializeParams(benchmark::State& state) { write(state, initialize_params()); }

BENCHMARK(ReadCompletionItems)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteCompletionItems)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadContentChanges)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteContentChanges)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadInitializeParams)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteWorkspaceEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(WritePublishDiagnostics)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteInitializeResult)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteSemanticTokens)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadSemanticTokens)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteInitializeParams)->Unit(benchmark::kMicrosecond);

}  // namespace

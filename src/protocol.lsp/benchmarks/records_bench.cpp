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

#include "protocol.lsp/records.hpp"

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
  std::ifstream file(NORVEX_SOURCE_DIR "/src/protocol.lsp/tests/data/initialize_request.json");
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

void ReadCompletionItems(benchmark::State& state) { read(state, completion_items(5'000)); }
void WriteCompletionItems(benchmark::State& state) { write(state, completion_items(5'000)); }
void ReadContentChanges(benchmark::State& state) { read(state, change(1'000)); }
void WriteContentChanges(benchmark::State& state) { write(state, change(1'000)); }
void ReadInitializeParams(benchmark::State& state) { read(state, initialize_params()); }
void WriteWorkspaceEdit(benchmark::State& state) { write(state, workspace_edit()); }
void WritePublishDiagnostics(benchmark::State& state) { write(state, diagnostics()); }
void WriteInitializeParams(benchmark::State& state) { write(state, initialize_params()); }

BENCHMARK(ReadCompletionItems)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteCompletionItems)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadContentChanges)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteContentChanges)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadInitializeParams)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteWorkspaceEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(WritePublishDiagnostics)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteInitializeParams)->Unit(benchmark::kMicrosecond);

}  // namespace

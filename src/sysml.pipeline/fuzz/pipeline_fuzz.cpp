// Fuzz target of the whole pipeline: up to three documents that may import each other are parsed,
// indexed, linked, analysed and validated by one schedule against the standard library (analysed once
// per process), then the first document is edited and rechecked with the documents that depend on it,
// as an editor's change is. An input is the documents' texts and the edit, separated by lines of
// "---": with one part, that part is the one document and the edit inserts a line break in its middle;
// with more, the last part is the text that replaces the middle third of the first document. No stage
// may crash, leak, hang or throw, and every diagnostic must lie inside its document's text.
#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "basic_parser/document_graph.hpp"
#include "basic_parser/executor.hpp"
#include "basic_parser/static_index.hpp"
#include "languageserver.documents/text_document.hpp"
#include "sysml.pipeline/make_pipeline.hpp"
#include "sysml.pipeline/tests/shared_models.hpp"
#include "sysml.sema/tests/analysed_library.hpp"

namespace {

using namespace norvex;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr std::string_view separator = "\n---\n";
constexpr std::size_t max_documents = 3;

struct Parts {
  std::vector<std::string_view> documents;
  std::string_view edit;
  bool has_edit = false;
};

Parts split(std::string_view input) {
  std::vector<std::string_view> parts;
  while (parts.size() < max_documents) {
    const std::size_t end = input.find(separator);
    if (end == std::string_view::npos) break;
    parts.push_back(input.substr(0, end));
    input.remove_prefix(end + separator.size());
  }
  parts.push_back(input);
  Parts out;
  if (parts.size() == 1) {
    out.documents = parts;
    return out;
  }
  out.edit = parts.back();
  out.has_edit = true;
  parts.pop_back();
  out.documents = std::move(parts);
  return out;
}

// A byte offset moved back to the start of its UTF-8 sequence.
std::size_t character_start(std::string_view text, std::size_t offset) {
  while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
    --offset;
  return offset;
}

void check_diagnostics(const ExecutionResult& result) {
  check(!result.exception);
  for (std::size_t i = 0; i < result.documents.size(); ++i) {
    BasicDocument& document = *result.documents[i].unsafe_get();
    auto text = document.text_document()->lock();
    const std::uint64_t lines = text->line_count();
    for (const auto* list :
         {&result.diagnostics[i].parser, &result.diagnostics[i].sema, &result.diagnostics[i].validation})
      for (const Diagnostic& diagnostic : *list)
        check(diagnostic.segment.range.start.line < lines && diagnostic.segment.range.end.line < lines);
  }
}

ExecutionResult run(const Executor& executor, Schedule schedule) {
  auto future = executor.run(std::move(schedule), {});
  return future.get();
}

}  // namespace

// The library is analysed before the first input, so that its minutes under the sanitizers do not count
// against the time limit of one input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sysml::testing::analysed_library();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One worker: a finding replays the same way each time.
  static const Executor executor(1);
  auto& lib = sysml::testing::analysed_library();
  const Parts parts = split(std::string_view(reinterpret_cast<const char*>(data), size));

  sysml::PipelineOptions options;
  options.static_index = lib.index->clone();
  options.lib = lib.cache;
  // The library's cache is complete and shared with the library's own documents: it stays as it is.
  options.refresh_library = {};
  const auto pipeline = sysml::make_pipeline(options);

  std::vector<Ref<SysMLDocument>> documents;
  for (std::size_t i = 0; i < parts.documents.size(); ++i)
    documents.push_back(sysml::testing::model_document(
        fmt::format("/fuzz/d{}.sysml", i), std::string(parts.documents[i]), DocumentTier::Project));
  const auto handles = sysml::testing::handles_of(documents);
  const auto graph = std::make_shared<DocumentGraph>();
  auto first_schedule = pipeline->schedule({handles, {}, {}, {}, graph}, {});
  check(first_schedule.has_value());
  ExecutionResult first = run(executor, std::move(*first_schedule));
  check_diagnostics(first);

  // The edit, as an editor sends it: a range of the first document's text replaced.
  const Ref<SysMLDocument>& target = documents.front();
  {
    auto text = target->text_document()->lock();
    const std::string_view current = text->text();
    const std::size_t start = character_start(current, current.size() / 3);
    const std::size_t end = parts.has_edit ? character_start(current, current.size() * 2 / 3) : start;
    const std::string_view replacement = parts.has_edit ? parts.edit : std::string_view("\n");
    const TextDocumentEditUtf8 change{replacement,
                                      RangeUtf8{text->utf8_position_at(start), text->utf8_position_at(end)}};
    text->update(std::span(&change, 1));
  }
  target->set_build_state(BuildState::Changed);
  std::vector<basic_shared_document_t> downstream;
  graph->collect_downstream(target.get(), [&](const DocumentGraphEdges& edges) {
    for (const auto& dependent : edges.dependents) downstream.push_back(make_shared_document(*dependent));
  });
  const std::vector<basic_shared_document_t> changed{make_shared_document(*target)};
  auto recheck_schedule =
      pipeline->schedule(std::move(*first.schedule), {changed, downstream, {}, {}, graph}, {});
  check(recheck_schedule.has_value());
  check_diagnostics(run(executor, std::move(*recheck_schedule)));

  graph->clear();
  sysml::testing::untie(documents, lib.documents);
  return 0;
}

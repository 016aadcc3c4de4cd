// The bytes that the pipeline holds over the shared standard library and example models, stage by stage:
// the same documents are built from scratch up to each cutoff (parsed, indexed, analysed, validated) and
// the heap is read with the documents still alive. The table splits the figures into the text, the syntax
// trees (the tree-sitter runtime's own heap, counted by a wrapper around its allocator), the element pools
// per metaclass family (slots in use and slots reserved), the rest of the model, what each later stage
// adds, and what the C library's allocator holds unused; the process's peak resident memory comes last.
// Run it alone (`--benchmark_filter=BM_MemoryByStage`): the peak is the whole process's.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>
#include <sys/resource.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "../tests/shared_models.hpp"
#include "basic_parser/document_graph.hpp"
#include "basic_parser/executor.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.pipeline/make_pipeline.hpp"
#include "testing/build_paths.hpp"
#include "tree_sitter/tree_sitter.hpp"

extern "C" {
void* mi_malloc(std::size_t size);
void* mi_calloc(std::size_t count, std::size_t size);
void* mi_realloc(void* memory, std::size_t size);
void mi_free(void* memory);
std::size_t mi_usable_size(const void* memory);
}

namespace norvex::sysml {
namespace {

const std::filesystem::path shared = NORVEX_SHARED_DATA;

// The runtime's live bytes. Blocks allocated before the wrapper was installed are freed through mimalloc
// as well, so mixing is safe; the figures below are differences taken after installation.
std::atomic<std::int64_t> runtime_bytes{0};

void* counted_malloc(std::size_t size) {
  void* memory = mi_malloc(size);
  if (memory != nullptr) runtime_bytes += static_cast<std::int64_t>(mi_usable_size(memory));
  return memory;
}
void* counted_calloc(std::size_t count, std::size_t size) {
  void* memory = mi_calloc(count, size);
  if (memory != nullptr) runtime_bytes += static_cast<std::int64_t>(mi_usable_size(memory));
  return memory;
}
void* counted_realloc(void* memory, std::size_t size) {
  const auto before = memory == nullptr ? 0 : static_cast<std::int64_t>(mi_usable_size(memory));
  void* moved = mi_realloc(memory, size);
  if (moved != nullptr || size == 0) runtime_bytes -= before;
  if (moved != nullptr) runtime_bytes += static_cast<std::int64_t>(mi_usable_size(moved));
  return moved;
}
void counted_free(void* memory) {
  if (memory != nullptr) runtime_bytes -= static_cast<std::int64_t>(mi_usable_size(memory));
  mi_free(memory);
}

struct Heap {
  std::int64_t used = 0;  // handed out by the C library's allocator (small and mapped blocks)
  std::int64_t held = 0;  // obtained from the system by it
  std::int64_t runtime = 0;

  static Heap now() {
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return {static_cast<std::int64_t>(info.uordblks + info.hblkhd),
            static_cast<std::int64_t>(info.arena + info.hblkhd), runtime_bytes.load()};
  }
};

enum Family : std::size_t {
  Relationships,
  Expressions,
  Usages,
  OtherFeatures,
  Types_,
  OtherElements,
  FamilyCount
};
constexpr std::array<const char*, FamilyCount> family_names{
    "relationships", "expressions", "usages", "other features", "types", "other elements"};

Family family_of(Types type) {
  if (is_subtype_of(type, Types::Relationship)) return Relationships;
  if (is_subtype_of(type, Types::Expression)) return Expressions;
  if (is_subtype_of(type, Types::Usage)) return Usages;
  if (is_subtype_of(type, Types::Feature)) return OtherFeatures;
  if (is_subtype_of(type, Types::Type)) return Types_;
  return OtherElements;
}

struct Pools {
  std::array<std::int64_t, FamilyCount> live{};
  std::array<std::int64_t, FamilyCount> reserved{};
  std::array<std::int64_t, FamilyCount> count{};
  std::int64_t total_live() const { return std::accumulate(live.begin(), live.end(), std::int64_t{0}); }
  std::int64_t total_reserved() const {
    return std::accumulate(reserved.begin(), reserved.end(), std::int64_t{0});
  }
};

Pools pools_of(const std::vector<Ref<SysMLDocument>>& documents) {
  Pools out;
  for (const auto& document : documents) {
    for (std::size_t i = 0; i < metaclass_count; ++i) {
      const auto type = static_cast<Types>(i);
      const auto* pool = document->pool(type);
      if (pool == nullptr) continue;
      const auto size = static_cast<std::int64_t>(element_size_of(type));
      std::int64_t live = 0;
      for ([[maybe_unused]] Element* element : document->elements_of_type(type)) ++live;
      const Family family = family_of(type);
      out.count[family] += live;
      out.live[family] += live * size;
      out.reserved[family] +=
          static_cast<std::int64_t>(pool->blocks().size()) * items_per_block_of(type) * size;
    }
  }
  return out;
}

struct Source {
  std::filesystem::path path;
  std::string text;
  DocumentTier tier;
};

std::vector<Source> load_sources() {
  std::vector<Source> out;
  for (const auto& path : testing::model_files(shared / "sysml.library"))
    out.push_back({path, testing::read_text(path), DocumentTier::StandardLibrary});
  for (const auto& path : testing::model_files(shared / "models"))
    out.push_back({path, testing::read_text(path), DocumentTier::Project});
  return out;
}

struct StageFigures {
  Heap heap;
  Pools pools;
};

// Builds every document up to the cutoff on `workers` threads and reads the heap with everything alive.
// `text` receives the heap with the documents and their text only.
StageFigures build_to(const std::vector<Source>& sources, BuildState cutoff, std::size_t workers,
                      Heap& text) {
  std::vector<Ref<SysMLDocument>> documents;
  documents.reserve(sources.size());
  for (const Source& source : sources)
    documents.push_back(testing::model_document(source.path, source.text, source.tier));
  text = Heap::now();
  Executor executor(workers);
  ScheduleOptions options;
  options.cutoff = cutoff;
  options.validation_tier = DocumentTier::StandardLibrary;
  auto pipeline = make_pipeline();
  auto handles = testing::handles_of(documents);
  auto schedule = pipeline->schedule({handles, {}, {}, {}, std::make_shared<DocumentGraph>()}, options);
  ExecutionResult result = executor.run(std::move(*schedule), {}).get();
  if (result.exception) std::fputs("the run failed\n", stderr);
  StageFigures figures{Heap::now(), pools_of(documents)};
  result = {};
  handles.clear();
  testing::untie(documents);
  return figures;
}

double mib(std::int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

void BM_MemoryByStage(benchmark::State& state) {
  tree_sitter::set_allocator(counted_malloc, counted_calloc, counted_realloc, counted_free);
  const std::size_t workers = static_cast<std::size_t>(state.range(0));
  const std::vector<Source> sources = load_sources();
  std::int64_t source_bytes = 0;
  for (const Source& source : sources) source_bytes += static_cast<std::int64_t>(source.text.size());

  constexpr std::array cutoffs{BuildState::Parsed, BuildState::Indexed, BuildState::Built,
                               BuildState::Validated};
  constexpr std::array<const char*, 4> cutoff_names{"parsed", "indexed", "analysed", "validated"};
  std::array<StageFigures, 4> stages{};
  Heap base;
  Heap text;
  for (auto _ : state) {
    base = Heap::now();
    for (std::size_t i = 0; i < cutoffs.size(); ++i) stages[i] = build_to(sources, cutoffs[i], workers, text);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);

  const Pools& parsed = stages[0].pools;
  const Pools& analysed = stages[2].pools;
  std::string table;
  auto row = [&](std::string_view what, std::int64_t bytes, std::string_view note = {}) {
    table += fmt::format("  {:<44} {:>9.2f} MiB  {:>6.1f} B/B  {}\n", what, mib(bytes),
                         static_cast<double>(bytes) / static_cast<double>(source_bytes), note);
  };
  table += fmt::format("{} documents, {:.2f} MiB of text, {} workers; bytes held after each stage\n",
                       sources.size(), mib(source_bytes), workers);
  row("text and empty documents", text.used - base.used);
  row("syntax trees (runtime heap) after parsing", stages[0].heap.runtime - base.runtime);
  row("syntax trees (runtime heap) after validation", stages[3].heap.runtime - base.runtime);
  for (std::size_t f = 0; f < FamilyCount; ++f) {
    row(fmt::format("element slots in use: {}", family_names[f]), parsed.live[f],
        fmt::format("{} elements", parsed.count[f]));
  }
  row("element slots reserved, unused", parsed.total_reserved() - parsed.total_live());
  row("rest of the parsed model", stages[0].heap.used - text.used - parsed.total_reserved());
  row("added by indexing (exported names, index)", stages[1].heap.used - stages[0].heap.used);
  for (std::size_t f = 0; f < FamilyCount; ++f) {
    if (analysed.count[f] == parsed.count[f]) continue;
    row(fmt::format("  of which implied {}", family_names[f]), analysed.live[f] - parsed.live[f],
        fmt::format("{} elements", analysed.count[f] - parsed.count[f]));
  }
  row("added by linking and analysis", stages[2].heap.used - stages[1].heap.used);
  row("added by validation (and the diagnostics)", stages[3].heap.used - stages[2].heap.used);
  for (std::size_t i = 0; i < cutoffs.size(); ++i) {
    row(fmt::format("heap in use, {}", cutoff_names[i]),
        stages[i].heap.used - base.used + stages[i].heap.runtime - base.runtime);
    row(fmt::format("  C heap held but unused, {}", cutoff_names[i]),
        stages[i].heap.held - stages[i].heap.used);
  }
  table += fmt::format("  peak resident memory of the process: {:.1f} MiB\n",
                       static_cast<double>(usage.ru_maxrss) / 1024.0);
  std::fputs(table.c_str(), stdout);

  state.counters["text_mib"] = mib(text.used - base.used);
  state.counters["trees_mib"] = mib(stages[0].heap.runtime - base.runtime);
  state.counters["slots_live_mib"] = mib(parsed.total_live());
  state.counters["slots_reserved_mib"] = mib(parsed.total_reserved());
  state.counters["parsed_mib"] = mib(stages[0].heap.used - base.used);
  state.counters["analysed_mib"] = mib(stages[2].heap.used - base.used);
  state.counters["validated_mib"] = mib(stages[3].heap.used - base.used);
  state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(BM_MemoryByStage)->ArgName("workers")->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvex::sysml

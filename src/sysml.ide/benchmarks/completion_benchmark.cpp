// Completion on the largest library file, built and linked with the rest of the library in a store, at
// 200 positions per kind: keywords only (an engine that offers no references, at the resolved reference
// names), unqualified scope completion at the same names (scope walk and exported names of the whole
// library), and `ISQBase::` qualified completion (a copy of the file in which 200 reference names,
// spread evenly, are written `ISQBase::name`, the cursor right after the `::`). Each iteration is one
// request; the p50/p95 counters are the latency quantiles over the 200 positions of the last sweep.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory_resource>
#include <string>
#include <vector>

#include "../tests/completion_fixture.hpp"
#include "../tests/highlight_fixture.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::ide {
namespace {

namespace lsp = protocol::lsp;
const std::filesystem::path shared = NORVEX_SHARED_DATA;
constexpr std::size_t positions_per_kind = 200;

// Keywords only: the reference layer offers nothing.
class KeywordCompletion final : public ::norvex::ide::Completion<SysMLTraits> {
 protected:
  bool do_reference_completions(Collector&, std::stop_token) override { return true; }
};

struct Fixture {
  testing::BuiltDocuments built;
  std::shared_ptr<GenericDocuments> store;
  const BasicDocument* largest = nullptr;
  const BasicDocument* qualified = nullptr;
  std::vector<PositionUtf8> names;      // ends of resolved reference names in the largest file
  std::vector<PositionUtf8> after_isq;  // right after each inserted `ISQBase::`
};

// The start points and byte ranges of resolved reference names, spread evenly over the document.
std::vector<tree_sitter::Node> spread_segments(const BasicDocument& document) {
  std::vector<tree_sitter::Node> all;
  for (const ReferenceSegment& segment : document.parse_result()->segments)
    if (segment.target != nullptr) all.emplace_back(segment.node);
  std::vector<tree_sitter::Node> out;
  for (std::size_t i = 0; i < positions_per_kind && !all.empty(); ++i)
    out.push_back(all[i * all.size() / positions_per_kind]);
  return out;
}

const Fixture& fixture() {
  static const Fixture out = [] {
    Fixture f;
    auto documents = sysml::testing::model_documents(shared / "sysml.library", DocumentTier::StandardLibrary);
    std::string largest_text;
    std::filesystem::path largest_path;
    for (const auto& path : sysml::testing::model_files(shared / "sysml.library")) {
      std::string text = sysml::testing::read_text(path);
      if (text.size() > largest_text.size()) {
        largest_text = std::move(text);
        largest_path = path;
      }
    }
    // The qualified copy: built once without the insertions to find the names, then edited.
    {
      testing::BuiltDocuments probe = testing::build_documents(
          sysml::testing::model_documents(shared / "sysml.library", DocumentTier::StandardLibrary));
      const BasicDocument* original = nullptr;
      for (const auto& document : probe.documents)
        if (document->url().path().ends_with(largest_path.filename().string())) original = document.get();
      std::string edited = largest_text;
      std::vector<tree_sitter::Node> nodes = spread_segments(*original);
      std::ranges::sort(nodes, std::ranges::greater{},
                        [](const tree_sitter::Node& n) { return n.start_byte(); });
      std::vector<std::uint32_t> inserted_at;
      for (const tree_sitter::Node& node : nodes) {
        edited.insert(node.start_byte(), "ISQBase::");
        inserted_at.push_back(node.start_byte());
      }
      // Offsets shift by the insertions before them: the k-th from the front moves by 9 × (k + 1).
      std::ranges::sort(inserted_at);
      std::vector<std::size_t> line_starts{0};
      for (std::size_t i = 0; i < edited.size(); ++i)
        if (edited[i] == '\n') line_starts.push_back(i + 1);
      for (std::size_t k = 0; k < inserted_at.size(); ++k) {
        const std::size_t at = inserted_at[k] + 9 * (k + 1);
        const auto line = std::ranges::upper_bound(line_starts, at) - line_starts.begin() - 1;
        f.after_isq.push_back({static_cast<std::uint64_t>(line), at - line_starts[line]});
      }
      documents.push_back(
          sysml::testing::model_document("/bench/qualified.sysml", edited, DocumentTier::Project));
    }
    f.built = testing::build_documents(std::move(documents));
    f.store = testing::store_of(f.built.documents);
    for (const auto& document : f.built.documents) {
      if (document->url().path().ends_with(largest_path.filename().string()) &&
          document->document_tier() == DocumentTier::StandardLibrary)
        f.largest = document.get();
      if (document->url().path().ends_with("/qualified.sysml")) f.qualified = document.get();
    }
    for (const tree_sitter::Node& node : spread_segments(*f.largest)) {
      const TSPoint end = node.end_point();
      f.names.push_back({end.row, end.column});
    }
    return f;
  }();
  return out;
}

void run(benchmark::State& state, ::norvex::ide::BasicCompletion& engine, const BasicDocument& document,
         const std::vector<PositionUtf8>& positions) {
  std::vector<double> latencies(positions.size());
  std::size_t next = 0;
  std::size_t items = 0;
  std::pmr::monotonic_buffer_resource resource;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto list = engine.complete(document, {positions[next]}, &resource, {});
    const auto stop = std::chrono::steady_clock::now();
    latencies[next] = std::chrono::duration<double, std::micro>(stop - start).count();
    items += list ? list->items.size() : 0;
    benchmark::DoNotOptimize(list);
    list.reset();
    resource.release();
    next = (next + 1) % positions.size();
  }
  std::ranges::sort(latencies);
  state.counters["p50_us"] = latencies[latencies.size() / 2];
  state.counters["p95_us"] = latencies[latencies.size() * 95 / 100];
  state.counters["items"] =
      benchmark::Counter(static_cast<double>(items), benchmark::Counter::kAvgIterations);
}

void BM_CompletionKeywords(benchmark::State& state) {
  const Fixture& f = fixture();
  KeywordCompletion engine;
  run(state, engine, *f.largest, f.names);
}
BENCHMARK(BM_CompletionKeywords)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_CompletionUnqualified(benchmark::State& state) {
  const Fixture& f = fixture();
  SysMLCompletion engine(f.store, false, 100000);
  run(state, engine, *f.largest, f.names);
}
BENCHMARK(BM_CompletionUnqualified)->Iterations(400)->Unit(benchmark::kMicrosecond);

void BM_CompletionQualifiedIsqBase(benchmark::State& state) {
  const Fixture& f = fixture();
  SysMLCompletion engine(f.store, false, 100000);
  run(state, engine, *f.qualified, f.after_isq);
}
BENCHMARK(BM_CompletionQualifiedIsqBase)->Iterations(400)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace norvex::sysml::ide

// The read-only features on the largest library file, built and linked with the rest of the library: the
// whole outline, the folding ranges, and 1,000 hovers at the positions of resolved references (spread
// evenly over the file's references), each hover finding its symbol from the position first.

#include <benchmark/benchmark.h>

#include <memory_resource>
#include <vector>

#include "../tests/highlight_fixture.hpp"
#include "basic_ide/features/folding_ranges.hpp"
#include "basic_ide/features/utils.hpp"
#include "sysml.ide/document_symbols.hpp"
#include "sysml.ide/hover.hpp"
#include "sysml.model/types/element.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::ide {
namespace {

const std::filesystem::path shared = NORVEX_SHARED_DATA;

struct Fixture {
  testing::BuiltDocuments built;
  const BasicDocument* largest = nullptr;
  std::vector<PositionUtf8> references;
};

const Fixture& fixture() {
  static const Fixture out = [] {
    Fixture f;
    f.built = testing::build_documents(
        sysml::testing::model_documents(shared / "sysml.library", DocumentTier::StandardLibrary));
    for (const auto& document : f.built.documents)
      if (document->url().path().ends_with("/ISQAtomicNuclear.sysml")) f.largest = document.get();
    std::vector<PositionUtf8> all;
    for (const ReferenceSegment& segment : f.largest->parse_result()->segments) {
      if (segment.target == nullptr) continue;
      const TSPoint start = tree_sitter::Node(segment.node).start_point();
      all.push_back({start.row, start.column});
    }
    for (std::size_t i = 0; i < 1000 && !all.empty(); ++i) f.references.push_back(all[i * all.size() / 1000]);
    return f;
  }();
  return out;
}

void BM_DocumentSymbols(benchmark::State& state) {
  const Fixture& f = fixture();
  tree_sitter::TreeCursor cursor(f.largest->cst()->root_node());
  std::size_t symbols = 0;
  for (auto _ : state) {
    std::pmr::unsynchronized_pool_resource resource;
    auto walker = ::norvex::ide::collect_document_symbols(cursor, *f.largest, accept_document_symbol,
                                                          &resource, document_symbol_filter);
    symbols = 0;
    while (auto symbol = walker.next()) {
      ++symbols;
      benchmark::DoNotOptimize(&*symbol);
    }
  }
  state.counters["symbols"] = static_cast<double>(symbols);
}
BENCHMARK(BM_DocumentSymbols)->Unit(benchmark::kMillisecond);

void BM_FoldingRanges(benchmark::State& state) {
  const Fixture& f = fixture();
  std::size_t ranges = 0;
  for (auto _ : state) {
    std::pmr::unsynchronized_pool_resource resource;
    const auto folds = ::norvex::ide::compute_folding_ranges(*f.largest->cst(), &resource);
    ranges = folds.size();
    benchmark::DoNotOptimize(folds.data());
  }
  state.counters["ranges"] = static_cast<double>(ranges);
}
BENCHMARK(BM_FoldingRanges)->Unit(benchmark::kMillisecond);

void BM_ThousandHovers(benchmark::State& state) {
  const Fixture& f = fixture();
  tree_sitter::TreeCursor cursor(f.largest->cst()->root_node());
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const PositionUtf8& position : f.references) {
      cursor.reset(f.largest->cst()->root_node());
      ::norvex::ide::cursor_at_position(cursor, position);
      const auto text = ::norvex::ide::with_symbol_at_cursor(
          *f.largest, cursor, [](const BasicAstNode& element) -> std::optional<std::pmr::string> {
            return hover_markdown(static_cast<const Element&>(element), {});
          });
      bytes += text ? text->size() : 0;
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["hovers"] = static_cast<double>(f.references.size());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ThousandHovers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvex::sysml::ide

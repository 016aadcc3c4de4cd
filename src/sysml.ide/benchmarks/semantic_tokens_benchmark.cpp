// Semantic tokens of the largest library file, built and linked with the rest of the library: the whole
// document in UTF-8 and in UTF-16, a delta after a one-line edit (the edited copy highlighted against the
// result of the original) and a range of 50 lines. Each reports the tokens it produced per second.

#include <benchmark/benchmark.h>

#include <memory_resource>
#include <string>
#include <vector>

#include "../tests/highlight_fixture.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::ide {
namespace {

namespace lsp = protocol::lsp;
using ::norvex::ide::SemanticTokensBuilder;

const std::filesystem::path shared = NORVEX_SHARED_DATA;
const std::filesystem::path largest =
    shared / "sysml.library" / "Domain Libraries" / "Quantities and Units" / "ISQAtomicNuclear.sysml";

struct Fixture {
  testing::BuiltDocuments built;
  const BasicDocument* original = nullptr;
  const BasicDocument* edited = nullptr;
};

// The library, and a copy of the largest file with one declaration's name changed on one line.
const Fixture& fixture() {
  static const Fixture out = [] {
    Fixture f;
    auto documents = sysml::testing::model_documents(shared / "sysml.library", DocumentTier::StandardLibrary);
    std::string text = sysml::testing::read_text(largest);
    const auto at = text.find("attribute def ");
    if (at != std::string::npos) text.insert(at + 14, "Edited");
    documents.push_back(
        sysml::testing::model_document("/bench/ISQAtomicNuclearEdited.sysml", text, DocumentTier::Project));
    f.built = testing::build_documents(std::move(documents));
    for (const auto& document : f.built.documents) {
      if (document->url().path().ends_with("/ISQAtomicNuclear.sysml")) f.original = document.get();
      if (document->url().path().ends_with("/ISQAtomicNuclearEdited.sysml")) f.edited = document.get();
    }
    return f;
  }();
  return out;
}

void count_tokens(benchmark::State& state, std::size_t tokens) {
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["tokens_per_second"] =
      benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FullTokens(benchmark::State& state) {
  const auto encoding = static_cast<lsp::PositionEncodingKind>(state.range(0));
  const Fixture& f = fixture();
  const auto highlighter = sysml_semantic_highlighter();
  SemanticTokensBuilder builder;
  std::pmr::unsynchronized_pool_resource resource;
  std::size_t tokens = 0;
  for (auto _ : state) {
    ::norvex::ide::build_full_semantic_tokens(builder, *f.original, highlighter, {encoding, false});
    const auto result = builder.build(&resource);
    tokens = result.data.size() / 5;
    benchmark::DoNotOptimize(result.data.data());
  }
  count_tokens(state, tokens);
}
BENCHMARK(BM_FullTokens)->ArgName("encoding")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DeltaAfterOneLineEdit(benchmark::State& state) {
  const Fixture& f = fixture();
  const auto highlighter = sysml_semantic_highlighter();
  SemanticTokensBuilder builder;
  std::pmr::unsynchronized_pool_resource resource;
  constexpr lsp::PositionEncodingKind utf16 = lsp::PositionEncodingKind::UTF16;
  std::size_t tokens = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ::norvex::ide::build_full_semantic_tokens(builder, *f.original, highlighter, {utf16, false});
    const std::uint64_t id = builder.id();
    (void)builder.build(&resource);
    state.ResumeTiming();
    ::norvex::ide::build_delta_semantic_tokens(builder, *f.edited, highlighter, id, {utf16, false});
    const auto result = builder.build_edits(&resource);
    tokens = builder.delta_tokens().size();
    benchmark::DoNotOptimize(&result);
  }
  count_tokens(state, tokens);
}
BENCHMARK(BM_DeltaAfterOneLineEdit)->Unit(benchmark::kMillisecond);

void BM_RangeOf50Lines(benchmark::State& state) {
  const Fixture& f = fixture();
  const auto highlighter = sysml_semantic_highlighter();
  SemanticTokensBuilder builder;
  std::pmr::unsynchronized_pool_resource resource;
  const std::uint64_t middle = f.original->text_document()->unsafe_get().line_count() / 2;
  const Range<Utf8Tag> range{{middle, 0}, {middle + 50, 0}};
  std::size_t tokens = 0;
  for (auto _ : state) {
    ::norvex::ide::build_range_semantic_tokens(builder, *f.original, highlighter, range,
                                               {lsp::PositionEncodingKind::UTF16, false});
    const auto result = builder.build(&resource);
    tokens = result.data.size() / 5;
    benchmark::DoNotOptimize(result.data.data());
  }
  count_tokens(state, tokens);
}
BENCHMARK(BM_RangeOf50Lines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvex::sysml::ide

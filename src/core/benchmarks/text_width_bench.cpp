#include <benchmark/benchmark.h>

#include <string>

#include "core/text.hpp"

namespace {

// Printable ASCII is measured without the table; mixed text needs cluster breaking and lookups.
void BM_TextWidthAscii(benchmark::State& state) {
  std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    benchmark::DoNotOptimize(norvex::text_width(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TextWidthAscii)->Arg(80)->Arg(4096);

void BM_TextWidthMixed(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) {
    text +=
        "part def \xE9\x83\xA8\xE5\x93\x81 e\xCC\x81t\xC3\xA9 \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 ";
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(norvex::text_width(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_TextWidthMixed)->Arg(80)->Arg(4096);

}  // namespace

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/string_id.hpp"

namespace {

using norvex::StringID;

std::vector<std::string> make_names(std::size_t n) {
  std::vector<std::string> names;
  names.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    names.push_back("ownedFeature_" + std::to_string(i));
  }
  return names;
}

// Interning a text that is already held: one lock, one hash and one lookup.
void BM_InternExisting(benchmark::State& state) {
  const auto names = make_names(static_cast<std::size_t>(state.range(0)));
  std::vector<StringID> held(names.begin(), names.end());
  std::size_t i = 0;
  for (auto _ : state) {
    StringID id(std::string_view(names[i]));
    benchmark::DoNotOptimize(id.entry());
    i = i + 1 == names.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_InternExisting)->Arg(64)->Arg(65536)->ThreadRange(1, 8)->UseRealTime();

// Every thread interns the same held names, as the workers of the builder and the linker do
// with the names of the standard library: the per-call time on 1, 2, 4 and 8 threads.
void BM_InternExistingSharedNames(benchmark::State& state) {
  static const auto names = make_names(4096);
  static const std::vector<StringID> held(names.begin(), names.end());
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 997 % names.size();
  for (auto _ : state) {
    StringID id(std::string_view(names[i]));
    benchmark::DoNotOptimize(id.entry());
    i = i + 1 == names.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_InternExistingSharedNames)->ThreadRange(1, 8)->UseRealTime();

// Every thread interns held names of its own: nothing is shared between the threads but the
// table, so the time per call shows what the table's locking costs as threads are added.
void BM_InternExistingPerThreadNames(benchmark::State& state) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 1024; ++i)
    names.push_back("thread" + std::to_string(state.thread_index()) + "_feature_" + std::to_string(i));
  const std::vector<StringID> held(names.begin(), names.end());
  std::size_t i = 0;
  for (auto _ : state) {
    StringID id(std::string_view(names[i]));
    benchmark::DoNotOptimize(id.entry());
    i = i + 1 == names.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_InternExistingPerThreadNames)->ThreadRange(1, 8)->UseRealTime();

// Interning a text nobody holds: insertion, then erasure at release.
void BM_InternAndDropNew(benchmark::State& state) {
  const auto names = make_names(1024);
  std::size_t i = 0;
  for (auto _ : state) {
    StringID id(std::string_view(names[i]));
    benchmark::DoNotOptimize(id.entry());
    i = (i + 1) % names.size();
  }
}
BENCHMARK(BM_InternAndDropNew)->ThreadRange(1, 8);

// Copy and release of a handle that is not the last: one atomic each, no lock.
void BM_CopyAndRelease(benchmark::State& state) {
  const StringID id("declaredName");
  for (auto _ : state) {
    StringID copy = id;
    benchmark::DoNotOptimize(copy.entry());
  }
}
BENCHMARK(BM_CopyAndRelease)->ThreadRange(1, 8);

void BM_Equality(benchmark::State& state) {
  const StringID a("isAbstract");
  const StringID b("isAbstract");
  const StringID c("isComposite");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a == b);
    benchmark::DoNotOptimize(a == c);
  }
}
BENCHMARK(BM_Equality);

// Lookup in a hash map keyed by interned names, as name indexes do.
void BM_MapLookup(benchmark::State& state) {
  const auto names = make_names(static_cast<std::size_t>(state.range(0)));
  std::unordered_map<StringID, std::size_t> index;
  std::vector<StringID> keys;
  for (std::size_t i = 0; i < names.size(); ++i) {
    keys.emplace_back(names[i]);
    index.emplace(keys.back(), i);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.find(keys[i]));
    i = i + 1 == keys.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_MapLookup)->Arg(64)->Arg(65536);

}  // namespace

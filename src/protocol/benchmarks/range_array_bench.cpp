// Conversion speed of a large array of ranges, both ways. Throughput counts the bytes of the
// array's serialized JSON, so the figures compare with parsing and serializing speed.
#include <benchmark/benchmark.h>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "protocol/records.hpp"

namespace {

using norvex::protocol::Range;

std::pmr::vector<Range> ranges(std::size_t count) {
  std::pmr::vector<Range> result;
  result.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) result.push_back(Range{{i, i % 80}, {i + 1, (i * 7) % 120}});
  return result;
}

std::int64_t serialized_size(const std::pmr::vector<Range>& array) {
  return static_cast<std::int64_t>(boost::json::serialize(boost::json::value_from(array)).size());
}

void ReadRangeArray(benchmark::State& state) {
  const auto array = ranges(static_cast<std::size_t>(state.range(0)));
  const boost::json::value input = boost::json::value_from(array);
  const auto bytes = serialized_size(array);
  for (auto _ : state) {
    auto read = boost::json::try_value_to<std::pmr::vector<Range>>(input);
    if (!read) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(bytes * state.iterations());
}

void WriteRangeArray(benchmark::State& state) {
  const auto array = ranges(static_cast<std::size_t>(state.range(0)));
  const auto bytes = serialized_size(array);
  for (auto _ : state) {
    boost::json::value written = boost::json::value_from(array);
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(bytes * state.iterations());
}

// The same on a monotonic resource, as a response is written on one per message: what remains is
// the conversion itself, without the general-purpose allocator's cost of many small objects.
void WriteRangeArrayMonotonic(benchmark::State& state) {
  const auto array = ranges(static_cast<std::size_t>(state.range(0)));
  const auto bytes = serialized_size(array);
  for (auto _ : state) {
    boost::json::monotonic_resource memory;
    boost::json::value written = boost::json::value_from(array, &memory);
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(bytes * state.iterations());
}

BENCHMARK(ReadRangeArray)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteRangeArray)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteRangeArrayMonotonic)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

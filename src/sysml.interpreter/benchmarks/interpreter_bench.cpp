#include <benchmark/benchmark.h>

#include <vector>

#include "sysml.interpreter/builtin/sequence.hpp"
#include "sysml.interpreter/builtin_functions.hpp"
#include "sysml.interpreter/operators.hpp"
#include "sysml.interpreter/value.hpp"

namespace {

using namespace norvex::sysml;
using namespace norvex::sysml::vm;

Value inclusive(std::int64_t a, std::int64_t b) { return Value{MultiplicityBounds{a, b + 1}}; }

Value integers(std::int64_t n) {
  Value::Array items;
  for (std::int64_t i = 0; i < n; ++i) items.emplace_back(i);
  return Value{std::move(items)};
}

// Table lookup and kernel call of one binary operation, as the machine does per instruction.
void BM_OperatorDispatch(benchmark::State& state) {
  const Value operands[][2] = {{Value{7}, Value{3}}, {Value{2.5}, Value{4}}, {Value{"ab"}, Value{"ab"}}};
  const Operator ops[] = {Operator::Plus, Operator::Less, Operator::Equals, Operator::Multiply};
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& pair = operands[i % 3];
    auto op = ops[i % 4];
    ++i;
    auto kernel = find_validated_operator(op, pair[0].kind(), pair[1].kind());
    if (kernel) benchmark::DoNotOptimize((*kernel)(pair[0], pair[1]));
  }
}
BENCHMARK(BM_OperatorDispatch);

// The checked path that the compiler takes, including the integer division checks.
void BM_CheckedIntegerDivision(benchmark::State& state) {
  Value a{1000003};
  Value b{7};
  auto kernel = *find_checked_operator(Operator::Divide, ValueKind::integer, ValueKind::integer);
  for (auto _ : state) benchmark::DoNotOptimize(kernel(a, b));
}
BENCHMARK(BM_CheckedIntegerDivision);

// Concatenation of n integers and a range onto an integer: the array is reserved once.
void BM_Concat(benchmark::State& state) {
  auto n = state.range(0);
  const std::vector<Value> values{integers(n), inclusive(1, n), Value{"x"}};
  for (auto _ : state) {
    Value target{1};
    benchmark::DoNotOptimize(target.concat(values));
    benchmark::DoNotOptimize(target);
  }
  state.SetItemsProcessed(state.iterations() * (2 * n + 2));
}
BENCHMARK(BM_Concat)->Range(8, 1 << 14);

// Built-ins through their wrappers: range cases decided from the bounds and array cases that walk.
void BM_SequenceBuiltin(benchmark::State& state, std::string_view name, Value x, Value y) {
  auto function = *builtin_function(*lookup_builtin_function("Bench", name));
  const Value* arguments[] = {&x, &y};
  for (auto _ : state) benchmark::DoNotOptimize(function(BuiltinArguments{arguments}));
}
BENCHMARK_CAPTURE(BM_SequenceBuiltin, includes_ranges, "includes", inclusive(1, 1000000), inclusive(10, 20));
BENCHMARK_CAPTURE(BM_SequenceBuiltin, excludes_long_range, "excludes", integers(100),
                  inclusive(1000, 1000000000000));
BENCHMARK_CAPTURE(BM_SequenceBuiltin, union_adjacent_ranges, "union", inclusive(1, 10), inclusive(11, 20));
BENCHMARK_CAPTURE(BM_SequenceBuiltin, union_arrays, "union", integers(1000), integers(1000));
BENCHMARK_CAPTURE(BM_SequenceBuiltin, intersection_range_array, "intersection", inclusive(100, 500),
                  integers(1000));
BENCHMARK_CAPTURE(BM_SequenceBuiltin, intersection_arrays, "intersection", integers(300), integers(300));
BENCHMARK_CAPTURE(BM_SequenceBuiltin, excluding_ranges, "excluding", inclusive(1, 1000), inclusive(200, 300));
BENCHMARK_CAPTURE(BM_SequenceBuiltin, excluding_array, "excluding", integers(1000), inclusive(200, 300));
BENCHMARK_CAPTURE(BM_SequenceBuiltin, equals_range_array, "equals", inclusive(0, 999), integers(1000));
BENCHMARK_CAPTURE(BM_SequenceBuiltin, sum_range, "sum0", inclusive(1, 1000000000), Value{0});
BENCHMARK_CAPTURE(BM_SequenceBuiltin, product_long_range, "product1", inclusive(1, 1000000000), Value{1});
BENCHMARK_CAPTURE(BM_SequenceBuiltin, sum_array, "sum0", integers(1000), Value{0});

}  // namespace

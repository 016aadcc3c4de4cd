// Fuzz target: bytes decoded into values (numbers biased to the 64-bit extremes, NaN and infinities,
// strings, bounded and unbounded ranges up to the whole 64-bit span, nested arrays) that go through an
// operator of the tables, a built-in with as many arguments as it takes, concatenation and the text
// form. Under the sanitizers nothing may overflow, trap or exhaust memory; the operator's result has
// its table's kind (bar the one-integer range), and checked and validated kernels agree.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sysml.interpreter/builtin_functions.hpp"
#include "sysml.interpreter/operators.hpp"
#include "sysml.interpreter/static_type.hpp"
#include "sysml.interpreter/value.hpp"

namespace {

using namespace norvex::sysml;
using namespace norvex::sysml::vm;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
constexpr std::array<std::int64_t, 9> extremes{0, 1, -1, 2, max64, min64, max64 - 1, min64 + 1, 65};

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_{data}, size_{size} {}

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  std::uint64_t word() {
    std::uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w = (w << 8) | byte();
    return w;
  }

  std::int64_t integer() {
    auto b = byte();
    if (b < 64) return static_cast<std::int8_t>(byte());
    if (b < 128) return extremes[byte() % extremes.size()];
    return static_cast<std::int64_t>(word());
  }

  double real() {
    switch (byte() % 6) {
      case 0:
        return std::numeric_limits<double>::quiet_NaN();
      case 1:
        return std::numeric_limits<double>::infinity();
      case 2:
        return -0.0;
      case 3:
        return static_cast<double>(integer()) / 4;
      default:
        return std::bit_cast<double>(word());
    }
  }

  Value value(int depth) {
    switch (byte() % 10) {
      case 0:
        return {};
      case 1:
        return Value{integer()};
      case 2:
        return Value{real()};
      case 3:
        return Value{(byte() & 1) != 0};
      case 4:
        return Value{Infinity{(byte() & 1) != 0}};
      case 5: {
        std::string text;
        for (auto n = byte() % 8; n > 0; --n) text.push_back(static_cast<char>(byte()));
        return Value{std::move(text)};
      }
      case 6: {
        auto lower = integer();
        return Value{MultiplicityBounds{lower, integer()}};
      }
      case 7:
        return Value{MultiplicityBounds{integer(), std::nullopt}};
      case 8: {
        Value::Array items;
        if (depth < 3)
          for (auto n = byte() % 6; n > 0; --n) items.push_back(value(depth + 1));
        return Value{std::move(items)};
      }
      default:
        return Value{extremes[byte() % extremes.size()]};
    }
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

void apply_operator(Reader& in) {
  auto op = static_cast<std::uint8_t>(in.byte() % operator_kind_count);
  Value lhs = in.value(0);
  Value rhs = in.value(0);
  auto l = static_cast<std::uint8_t>(lhs.kind());
  auto r = static_cast<std::uint8_t>(rhs.kind());
  auto kind = operator_result_kind(op, l, r);
  auto checked = find_checked_operator(op, l, r);
  check(kind.has_value() == checked.has_value());
  if (!checked) return;
  auto result = (*checked)(lhs, rhs);
  if (!result) return;
  check(result->kind() == *kind || (static_cast<Operator>(op) == Operator::Range && result->is_integer()));
  auto validated = (*find_validated_operator(op, l, r))(lhs, rhs);
  check(format_value(validated) == format_value(*result));
}

void call_builtin(Reader& in) {
  auto id = static_cast<BuiltinFunctionID>(in.byte() % builtin_function_count());
  auto arity = builtin_function_arity(id).second;
  std::vector<Value> values;
  for (std::size_t i = 0; i < arity; ++i) values.push_back(in.value(0));
  std::vector<const Value*> arguments;
  for (const auto& v : values) arguments.push_back(&v);
  auto result = (*builtin_function(id))(arguments);
  if (result) {
    check(result->kind() != ValueKind::array || result->get_array().size() <= max_array_items);
    (void)format_value(*result);
  } else {
    check(!result.error().code.empty() && !result.error().message.empty());
  }
}

void concatenate(Reader& in) {
  Value target = in.value(0);
  std::vector<Value> values;
  for (auto n = in.byte() % 4; n > 0; --n) values.push_back(in.value(0));
  auto before = format_value(target);
  auto done = target.concat(values);
  if (!done) check(format_value(target) == before);
  Value::Array out;
  for (const auto& v : values) {
    if (!append_flattened(out, v)) break;
  }
  check(out.size() <= max_array_items);
  (void)static_type_of_value(target);
  (void)target.to_bool();
  (void)target.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  for (int step = 0; step < 8; ++step) {
    switch (in.byte() % 3) {
      case 0:
        apply_operator(in);
        break;
      case 1:
        call_builtin(in);
        break;
      default:
        concatenate(in);
        break;
    }
  }
  return 0;
}

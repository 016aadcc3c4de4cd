#include "sysml.interpreter/operators.hpp"

#include <cmath>
#include <utility>

#include "sysml.interpreter/builtin/sequence.hpp"
#include "sysml.interpreter/detail/numbers.hpp"
#include "sysml.interpreter/messages.hpp"
#include "sysml.model/metaclass.hpp"

namespace norvex::sysml::vm {
namespace {

using K = ValueKind;
using O = Operator;
using Checked = std::expected<Value, OperatorFailure>;
using vm::detail::largest_integer;
using vm::detail::smallest_integer;

// An integer or a rational operand as a double (integers to the nearest one).
double real(const Value& v) {
  return v.is_integer() ? static_cast<double>(v.get_integer()) : v.get_rational();
}

enum class Comparison { less, less_equal, greater, greater_equal };

template <Comparison c, class T>
bool compare(const T& a, const T& b) {
  if constexpr (c == Comparison::less) return a < b;
  if constexpr (c == Comparison::less_equal) return a <= b;
  if constexpr (c == Comparison::greater) return a > b;
  if constexpr (c == Comparison::greater_equal) return a >= b;
}

Checked bool_or(const Value& l, const Value& r) { return Value{l.get_bool() || r.get_bool()}; }
Checked bool_xor(const Value& l, const Value& r) { return Value{l.get_bool() != r.get_bool()}; }
Checked bool_and(const Value& l, const Value& r) { return Value{l.get_bool() && r.get_bool()}; }
Checked bool_not(const Value& l, const Value&) { return Value{!l.get_bool()}; }

template <bool negate>
Checked equality(const Value& l, const Value& r) {
  return Value{builtin::sequence::Equals::evaluate(l, r) != negate};
}

template <Comparison c>
Checked compare_integers(const Value& l, const Value& r) {
  return Value{compare<c>(l.get_integer(), r.get_integer())};
}
// IEEE comparison: false whenever a NaN takes part.
template <Comparison c>
Checked compare_reals(const Value& l, const Value& r) {
  return Value{compare<c>(real(l), real(r))};
}
// Bytewise, unsigned; a prefix is smaller.
template <Comparison c>
Checked compare_strings(const Value& l, const Value& r) {
  return Value{compare<c>(l.get_string(), r.get_string())};
}

// lhs..rhs inclusive; `..largest` stores the largest integer as the exclusive bound, so leaves it out.
Checked range_of_integers(const Value& l, const Value& r) {
  return Value::from_range(l.get_integer(), vm::detail::saturating_increment(r.get_integer()));
}
Checked range_to_infinity(const Value& l, const Value&) {
  return Value{MultiplicityBounds{l.get_integer(), std::nullopt}};
}
Checked range_of_infinities(const Value& l, const Value&) {
  return Value{
      MultiplicityBounds{l.get_infinity().positive ? largest_integer : smallest_integer, std::nullopt}};
}

Checked unchanged(const Value& l, const Value&) { return l; }
Checked add_integers(const Value& l, const Value& r) {
  return Value{vm::detail::wrapping_add(l.get_integer(), r.get_integer())};
}
Checked add_reals(const Value& l, const Value& r) { return Value{real(l) + real(r)}; }
Checked join_strings(const Value& l, const Value& r) {
  if (l.get_string().size() > max_string_bytes ||
      r.get_string().size() > max_string_bytes - l.get_string().size())
    return std::unexpected(OperatorFailure{OperatorFailureKind::too_large, messages::string_too_large});
  std::string joined;
  joined.reserve(l.get_string().size() + r.get_string().size());
  joined += l.get_string();
  joined += r.get_string();
  return Value{std::move(joined)};
}
Checked negate_integer(const Value& l, const Value&) {
  return Value{vm::detail::wrapping_sub(0, l.get_integer())};
}
Checked subtract_integers(const Value& l, const Value& r) {
  return Value{vm::detail::wrapping_sub(l.get_integer(), r.get_integer())};
}
// Flips the sign bit, also of zero and NaN.
Checked negate_rational(const Value& l, const Value&) { return Value{-l.get_rational()}; }
Checked subtract_reals(const Value& l, const Value& r) { return Value{real(l) - real(r)}; }
Checked multiply_integers(const Value& l, const Value& r) {
  return Value{vm::detail::wrapping_mul(l.get_integer(), r.get_integer())};
}
Checked multiply_reals(const Value& l, const Value& r) { return Value{real(l) * real(r)}; }
// Truncating division; the smallest integer divided by -1 wraps to itself instead of trapping.
Checked divide_integers(const Value& l, const Value& r) {
  auto a = l.get_integer();
  auto b = r.get_integer();
  if (b == 0)
    return std::unexpected(OperatorFailure{OperatorFailureKind::arithmetic, messages::division_by_zero});
  if (b == -1) return Value{vm::detail::wrapping_sub(0, a)};
  return Value{a / b};
}
Checked divide_reals(const Value& l, const Value& r) { return Value{real(l) / real(r)}; }
Checked modulo_integers(const Value& l, const Value& r) {
  auto a = l.get_integer();
  auto b = r.get_integer();
  if (b == 0)
    return std::unexpected(OperatorFailure{OperatorFailureKind::arithmetic, messages::modulo_by_zero});
  if (b == -1) return Value{std::int64_t{0}};
  return Value{a % b};
}
Checked power(const Value& l, const Value& r) { return Value{std::pow(real(l), real(r))}; }

struct Rule {
  Operator op;
  ValueKind lhs;
  ValueKind rhs;
  ValueKind result;
  CheckedOperatorKernel kernel;
};

constexpr Rule rules[] = {
    {O::Or, K::boolean, K::boolean, K::boolean, bool_or},
    {O::Xor, K::boolean, K::boolean, K::boolean, bool_xor},
    {O::And, K::boolean, K::boolean, K::boolean, bool_and},

    {O::Less, K::integer, K::integer, K::boolean, compare_integers<Comparison::less>},
    {O::Less, K::integer, K::rational, K::boolean, compare_reals<Comparison::less>},
    {O::Less, K::rational, K::integer, K::boolean, compare_reals<Comparison::less>},
    {O::Less, K::rational, K::rational, K::boolean, compare_reals<Comparison::less>},
    {O::Less, K::string, K::string, K::boolean, compare_strings<Comparison::less>},
    {O::LessEqual, K::integer, K::integer, K::boolean, compare_integers<Comparison::less_equal>},
    {O::LessEqual, K::integer, K::rational, K::boolean, compare_reals<Comparison::less_equal>},
    {O::LessEqual, K::rational, K::integer, K::boolean, compare_reals<Comparison::less_equal>},
    {O::LessEqual, K::rational, K::rational, K::boolean, compare_reals<Comparison::less_equal>},
    {O::LessEqual, K::string, K::string, K::boolean, compare_strings<Comparison::less_equal>},
    {O::Greater, K::integer, K::integer, K::boolean, compare_integers<Comparison::greater>},
    {O::Greater, K::integer, K::rational, K::boolean, compare_reals<Comparison::greater>},
    {O::Greater, K::rational, K::integer, K::boolean, compare_reals<Comparison::greater>},
    {O::Greater, K::rational, K::rational, K::boolean, compare_reals<Comparison::greater>},
    {O::Greater, K::string, K::string, K::boolean, compare_strings<Comparison::greater>},
    {O::GreaterEqual, K::integer, K::integer, K::boolean, compare_integers<Comparison::greater_equal>},
    {O::GreaterEqual, K::integer, K::rational, K::boolean, compare_reals<Comparison::greater_equal>},
    {O::GreaterEqual, K::rational, K::integer, K::boolean, compare_reals<Comparison::greater_equal>},
    {O::GreaterEqual, K::rational, K::rational, K::boolean, compare_reals<Comparison::greater_equal>},
    {O::GreaterEqual, K::string, K::string, K::boolean, compare_strings<Comparison::greater_equal>},

    // A range of one integer is that integer, although the table says range.
    {O::Range, K::integer, K::integer, K::range, range_of_integers},
    {O::Range, K::integer, K::infinity, K::range, range_to_infinity},
    {O::Range, K::infinity, K::infinity, K::range, range_of_infinities},

    {O::Plus, K::integer, K::null, K::integer, unchanged},
    {O::Plus, K::integer, K::integer, K::integer, add_integers},
    {O::Plus, K::rational, K::null, K::rational, unchanged},
    {O::Plus, K::integer, K::rational, K::rational, add_reals},
    {O::Plus, K::rational, K::integer, K::rational, add_reals},
    {O::Plus, K::rational, K::rational, K::rational, add_reals},
    {O::Plus, K::string, K::string, K::string, join_strings},
    {O::Minus, K::integer, K::null, K::integer, negate_integer},
    {O::Minus, K::integer, K::integer, K::integer, subtract_integers},
    {O::Minus, K::rational, K::null, K::rational, negate_rational},
    {O::Minus, K::integer, K::rational, K::rational, subtract_reals},
    {O::Minus, K::rational, K::integer, K::rational, subtract_reals},
    {O::Minus, K::rational, K::rational, K::rational, subtract_reals},
    {O::Multiply, K::integer, K::integer, K::integer, multiply_integers},
    {O::Multiply, K::integer, K::rational, K::rational, multiply_reals},
    {O::Multiply, K::rational, K::integer, K::rational, multiply_reals},
    {O::Multiply, K::rational, K::rational, K::rational, multiply_reals},
    {O::Divide, K::integer, K::integer, K::integer, divide_integers},
    {O::Divide, K::integer, K::rational, K::rational, divide_reals},
    {O::Divide, K::rational, K::integer, K::rational, divide_reals},
    {O::Divide, K::rational, K::rational, K::rational, divide_reals},
    {O::Modulo, K::integer, K::integer, K::integer, modulo_integers},
    {O::ExponentStar, K::integer, K::integer, K::rational, power},
    {O::ExponentStar, K::integer, K::rational, K::rational, power},
    {O::ExponentStar, K::rational, K::integer, K::rational, power},
    {O::ExponentStar, K::rational, K::rational, K::rational, power},
    {O::ExponentCaret, K::integer, K::integer, K::rational, power},
    {O::ExponentCaret, K::integer, K::rational, K::rational, power},
    {O::ExponentCaret, K::rational, K::integer, K::rational, power},
    {O::ExponentCaret, K::rational, K::rational, K::rational, power},
    {O::Not, K::boolean, K::null, K::boolean, bool_not},
};
static_assert(std::size(rules) == 57);

constexpr std::size_t cell(Operator op, ValueKind lhs, ValueKind rhs) {
  return static_cast<std::size_t>(op) * value_kind_count * value_kind_count +
         static_cast<std::size_t>(lhs) * value_kind_count + static_cast<std::size_t>(rhs);
}

// A validated kernel is its checked kernel whose failure raises std::bad_expected_access.
template <CheckedOperatorKernel kernel>
Value validated(const Value& lhs, const Value& rhs) {
  return kernel(lhs, rhs).value();
}

// The four equality operators take every pair of kinds.
struct EqualityRule {
  Operator op;
  CheckedOperatorKernel kernel;
  OperatorKernel validated_kernel;
};
constexpr EqualityRule equality_rules[] = {
    {O::Equals, equality<false>, validated<equality<false>>},
    {O::Same, equality<false>, validated<equality<false>>},
    {O::NotEquals, equality<true>, validated<equality<true>>},
    {O::NotSame, equality<true>, validated<equality<true>>},
};

template <std::size_t... I>
constexpr std::array<OperatorKernel, sizeof...(I)> validated_rule_kernels(std::index_sequence<I...>) {
  return {&validated<rules[I].kernel>...};
}
constexpr auto validated_rules = validated_rule_kernels(std::make_index_sequence<std::size(rules)>{});

// Calls `fill(cell, result kind, checked kernel, validated kernel)` for every combination.
template <class Fill>
constexpr void for_each_cell(Fill fill) {
  for (const auto& e : equality_rules)
    for (std::size_t l = 0; l < value_kind_count; ++l)
      for (std::size_t r = 0; r < value_kind_count; ++r)
        fill(cell(e.op, ValueKind(l), ValueKind(r)), ValueKind::boolean, e.kernel, e.validated_kernel);
  for (std::size_t i = 0; i < std::size(rules); ++i)
    fill(cell(rules[i].op, rules[i].lhs, rules[i].rhs), rules[i].result, rules[i].kernel, validated_rules[i]);
}

constexpr bool cells_are_distinct_and_counted() {
  std::array<bool, operator_table_size> seen{};
  std::size_t count = 0;
  bool distinct = true;
  for_each_cell([&](std::size_t c, ValueKind, CheckedOperatorKernel, OperatorKernel) {
    distinct &= !seen[c];
    seen[c] = true;
    ++count;
  });
  return distinct && count == 541;
}
static_assert(cells_are_distinct_and_counted(), "541 combinations, none given twice");

std::size_t checked_index(std::uint8_t op, std::uint8_t lhs, std::uint8_t rhs) {
  std::size_t index =
      std::size_t{op} * value_kind_count * value_kind_count + std::size_t{lhs} * value_kind_count + rhs;
  if (index >= operator_table_size) sysml::detail::throw_invalid_subscript();
  return index;
}

}  // namespace

constexpr std::array<std::uint8_t, operator_table_size> operator_result_kinds = [] {
  std::array<std::uint8_t, operator_table_size> table{};
  table.fill(no_result_kind);
  for_each_cell([&](std::size_t c, ValueKind result, CheckedOperatorKernel, OperatorKernel) {
    table[c] = static_cast<std::uint8_t>(result);
  });
  return table;
}();

constexpr std::array<CheckedOperatorKernel, operator_table_size> checked_operator_table = [] {
  std::array<CheckedOperatorKernel, operator_table_size> table{};
  for_each_cell(
      [&](std::size_t c, ValueKind, CheckedOperatorKernel kernel, OperatorKernel) { table[c] = kernel; });
  return table;
}();

constexpr std::array<OperatorKernel, operator_table_size> validated_operator_table = [] {
  std::array<OperatorKernel, operator_table_size> table{};
  for_each_cell(
      [&](std::size_t c, ValueKind, CheckedOperatorKernel, OperatorKernel kernel) { table[c] = kernel; });
  return table;
}();

std::optional<ValueKind> operator_result_kind(std::uint8_t op, std::uint8_t lhs, std::uint8_t rhs) {
  auto kind = operator_result_kinds[checked_index(op, lhs, rhs)];
  if (kind > static_cast<std::uint8_t>(ValueKind::element_list)) return std::nullopt;
  return static_cast<ValueKind>(kind);
}

std::optional<OperatorKernel> find_validated_operator(std::uint8_t op, std::uint8_t lhs, std::uint8_t rhs) {
  auto kernel = validated_operator_table[checked_index(op, lhs, rhs)];
  if (kernel == nullptr) return std::nullopt;
  return kernel;
}

std::optional<CheckedOperatorKernel> find_checked_operator(std::uint8_t op, std::uint8_t lhs,
                                                           std::uint8_t rhs) {
  auto kernel = checked_operator_table[checked_index(op, lhs, rhs)];
  if (kernel == nullptr) return std::nullopt;
  return kernel;
}

}  // namespace norvex::sysml::vm

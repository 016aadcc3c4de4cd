#pragma once
// The operators that compute a value from evaluated operands (logical, equality, comparison, range,
// arithmetic, power), carried out by small kernels chosen from three constant tables indexed by
// operator x 121 + kind(lhs) x 11 + kind(rhs): the result kind, a checked kernel that may fail, and a
// validated kernel that cannot fail in correct use. All three hold the same 541 combinations: every
// kind pair for the four equality operators and 57 rules; a unary operator is a binary one whose
// right operand is null. The tables are built at compile time from one list of rules. A validated
// kernel raises std::bad_expected_access<OperatorFailure> where its checked kernel fails.
//
// Integer arithmetic wraps modulo 2^64 and never overflows a signed type; the smallest integer
// divided by -1 gives itself and its remainder 0, instead of trapping.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "sysml.interpreter/value.hpp"
#include "sysml.model/generated/class/operator_expression.hpp"

namespace norvex::sysml::vm {

// Why a checked kernel gave no value: arithmetic without a result (a zero divisor), or a result beyond
// the evaluation's memory budget (a string longer than `max_string_bytes`). Callers report the first as
// an evaluation failure and the second as a "value-error", as they do for arrays that grow too large.
enum class OperatorFailureKind : std::uint8_t { arithmetic, too_large };
struct OperatorFailure {
  OperatorFailureKind kind = OperatorFailureKind::arithmetic;
  std::string_view message;

  friend constexpr bool operator==(const OperatorFailure&, const OperatorFailure&) = default;
};

using CheckedOperatorKernel = std::expected<Value, OperatorFailure> (*)(const Value& lhs, const Value& rhs);
using OperatorKernel = Value (*)(const Value& lhs, const Value& rhs);

inline constexpr std::size_t operator_kind_count = 39;
inline constexpr std::size_t operator_table_size = operator_kind_count * value_kind_count * value_kind_count;
// The result kind of a combination without an operation.
inline constexpr std::uint8_t no_result_kind = 255;

extern const std::array<std::uint8_t, operator_table_size> operator_result_kinds;
extern const std::array<CheckedOperatorKernel, operator_table_size> checked_operator_table;
extern const std::array<OperatorKernel, operator_table_size> validated_operator_table;

// The symbol or keyword of an operator code ("+", "implies"); "unknown" from 39 on.
std::string_view operator_symbol(std::uint8_t op);
inline std::string_view operator_symbol(Operator op) {
  return operator_symbol(static_cast<std::uint8_t>(op));
}

// The operator and the kinds as bytes, kinds 0 to 10; an index of 4719 or more (an operator code of
// 39 or more) raises std::out_of_range "invalid array<T, N> subscript".
std::optional<ValueKind> operator_result_kind(std::uint8_t op, std::uint8_t lhs, std::uint8_t rhs);
std::optional<OperatorKernel> find_validated_operator(std::uint8_t op, std::uint8_t lhs, std::uint8_t rhs);
std::optional<CheckedOperatorKernel> find_checked_operator(std::uint8_t op, std::uint8_t lhs,
                                                           std::uint8_t rhs);

inline std::optional<CheckedOperatorKernel> find_checked_operator(Operator op, ValueKind lhs, ValueKind rhs) {
  return find_checked_operator(static_cast<std::uint8_t>(op), static_cast<std::uint8_t>(lhs),
                               static_cast<std::uint8_t>(rhs));
}
inline std::optional<OperatorKernel> find_validated_operator(Operator op, ValueKind lhs, ValueKind rhs) {
  return find_validated_operator(static_cast<std::uint8_t>(op), static_cast<std::uint8_t>(lhs),
                                 static_cast<std::uint8_t>(rhs));
}
inline std::optional<ValueKind> operator_result_kind(Operator op, ValueKind lhs, ValueKind rhs) {
  return operator_result_kind(static_cast<std::uint8_t>(op), static_cast<std::uint8_t>(lhs),
                              static_cast<std::uint8_t>(rhs));
}

}  // namespace norvex::sysml::vm

#pragma once
// The operators of KerML and SysML operator expressions and their interned names (the symbol of
// textual notation, or its keyword), so that a name read from text compares by identity.

#include <cstdint>

#include "core/string_id.hpp"

namespace norvex::sysml {

enum class Operator : std::uint8_t {
  If = 0,
  NullCoalescing = 1,
  Implies = 2,
  LogicalOr = 3,
  Or = 4,
  Xor = 5,
  LogicalAnd = 6,
  And = 7,
  Equals = 8,
  Same = 9,
  NotEquals = 10,
  NotSame = 11,
  IsType = 12,
  HasType = 13,
  At = 14,
  AtAt = 15,
  As = 16,
  Meta = 17,
  Less = 18,
  LessEqual = 19,
  Greater = 20,
  GreaterEqual = 21,
  Range = 22,
  Plus = 23,
  Minus = 24,
  Multiply = 25,
  Divide = 26,
  Modulo = 27,
  ExponentStar = 28,
  ExponentCaret = 29,
  Conjugation = 30,
  Not = 31,
  All = 32,
  Quantity = 33,
  Comma = 34,
  Index = 35,
  Dot = 36,
  Collect = 37,
  Select = 38,
};

// The operators that textual notation can declare explicitly: the first 35 of `Operator`, same values.
enum class ExplicitOperator : std::uint8_t {
  If = 0,
  NullCoalescing = 1,
  Implies = 2,
  LogicalOr = 3,
  Or = 4,
  Xor = 5,
  LogicalAnd = 6,
  And = 7,
  Equals = 8,
  Same = 9,
  NotEquals = 10,
  NotSame = 11,
  IsType = 12,
  HasType = 13,
  At = 14,
  AtAt = 15,
  As = 16,
  Meta = 17,
  Less = 18,
  LessEqual = 19,
  Greater = 20,
  GreaterEqual = 21,
  Range = 22,
  Plus = 23,
  Minus = 24,
  Multiply = 25,
  Divide = 26,
  Modulo = 27,
  ExponentStar = 28,
  ExponentCaret = 29,
  Conjugation = 30,
  Not = 31,
  All = 32,
  Quantity = 33,
  Comma = 34,
};

inline constexpr std::size_t operator_count = 39;
inline constexpr std::size_t explicit_operator_count = 35;

constexpr Operator to_operator(ExplicitOperator op) noexcept { return static_cast<Operator>(op); }

// The operator's interned name; defined only for the 39 enumerators. Each name is interned once per
// process, on first use.
StringID operator_name(Operator op);
inline StringID operator_name(ExplicitOperator op) { return operator_name(to_operator(op)); }

}  // namespace norvex::sysml

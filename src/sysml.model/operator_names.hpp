#pragma once
// The operators of KerML and SysML operator expressions and their interned names (the symbol of
// textual notation, or its keyword), so that a name read from text compares by identity.

#include <cstdint>

#include "core/string_id.hpp"

namespace norvex::sysml {

// The operators that textual notation can declare explicitly, as X(name, value).
#define NORVEX_SYSML_EXPLICIT_OPERATORS(X) \
  X(If, 0)                                 \
  X(NullCoalescing, 1)                     \
  X(Implies, 2)                            \
  X(LogicalOr, 3)                          \
  X(Or, 4)                                 \
  X(Xor, 5)                                \
  X(LogicalAnd, 6)                         \
  X(And, 7)                                \
  X(Equals, 8)                             \
  X(Same, 9)                               \
  X(NotEquals, 10)                         \
  X(NotSame, 11)                           \
  X(IsType, 12)                            \
  X(HasType, 13)                           \
  X(At, 14)                                \
  X(AtAt, 15)                              \
  X(As, 16)                                \
  X(Meta, 17)                              \
  X(Less, 18)                              \
  X(LessEqual, 19)                         \
  X(Greater, 20)                           \
  X(GreaterEqual, 21)                      \
  X(Range, 22)                             \
  X(Plus, 23)                              \
  X(Minus, 24)                             \
  X(Multiply, 25)                          \
  X(Divide, 26)                            \
  X(Modulo, 27)                            \
  X(ExponentStar, 28)                      \
  X(ExponentCaret, 29)                     \
  X(Conjugation, 30)                       \
  X(Not, 31)                               \
  X(All, 32)                               \
  X(Quantity, 33)                          \
  X(Comma, 34)

#define NORVEX_SYSML_OPERATOR_ENTRY(name, value) name = value,

enum class Operator : std::uint8_t {
  NORVEX_SYSML_EXPLICIT_OPERATORS(NORVEX_SYSML_OPERATOR_ENTRY) Index = 35,
  Dot = 36,
  Collect = 37,
  Select = 38,
};

// The operators that textual notation can declare explicitly: the first 35 of `Operator`, same values.
enum class ExplicitOperator : std::uint8_t { NORVEX_SYSML_EXPLICIT_OPERATORS(NORVEX_SYSML_OPERATOR_ENTRY) };

#undef NORVEX_SYSML_OPERATOR_ENTRY

inline constexpr std::size_t operator_count = 39;
inline constexpr std::size_t explicit_operator_count = 35;

constexpr Operator to_operator(ExplicitOperator op) noexcept { return static_cast<Operator>(op); }

// The operator's interned name; defined only for the 39 enumerators. Each name is interned once per
// process, on first use.
StringID operator_name(Operator op);
inline StringID operator_name(ExplicitOperator op) { return operator_name(to_operator(op)); }

}  // namespace norvex::sysml

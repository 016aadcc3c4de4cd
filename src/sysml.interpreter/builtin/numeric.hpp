#pragma once
// The numeric, conversion and text built-ins that need more than a line: `ToString`, `abs`,
// `ToComplex`, `max`/`min`, the aggregates `product`, `sum`, `product1`, `sum0`, the conversions
// `ToReal`, `ToRational`, `ToInteger`, `ToNatural`, and `Substring`. Each is pure and returns its
// failure as an `Error`. Integer results wrap modulo 2^64; no double becomes an integer unchecked.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "sysml.interpreter/error.hpp"
#include "sysml.interpreter/value.hpp"

namespace norvex::sysml::vm::builtin {

struct ToString {
  // A string's own text; any other value's text form.
  static std::string evaluate(const Value& x);
};
struct Abs {
  static BuiltinResult evaluate(const Value& x);
};
struct ToComplex {
  // The real part of "<number>" or "(<number>, <number>)" with a zero imaginary part.
  static std::expected<double, Error> evaluate(std::string_view text);
};
struct MinMax {
  // `max` for direction +1, `min` for -1; y wins ties and unordered comparisons.
  static BuiltinResult evaluate(const Value& x, const Value& y, std::int8_t direction);
};
struct Product {
  static BuiltinResult evaluate(const Value& x);
};
struct Sum {
  static BuiltinResult evaluate(const Value& x);
};
struct Product1 {
  static BuiltinResult evaluate(const Value& x, const Value& one);
};
struct Sum0 {
  static BuiltinResult evaluate(const Value& x, const Value& zero);
};
struct ToReal {
  static std::expected<double, Error> evaluate(const Value& x);
};
struct ToRational {
  static std::expected<double, Error> evaluate(const Value& x);
};
struct ToInteger {
  static std::expected<std::int64_t, Error> evaluate(const Value& x);
};
struct ToNatural {
  static std::expected<std::int64_t, Error> evaluate(const Value& x);
};
struct Substring {
  // Bytes `lower` to `upper`, 1-based and inclusive.
  static std::expected<std::string, Error> evaluate(std::string_view text, std::int64_t lower,
                                                    std::int64_t upper);
};

}  // namespace norvex::sysml::vm::builtin

#pragma once
// Helpers of the interpreter tests: values written the way the language writes them (`range(1, 3)` is
// 1..3), a text for a result that shows its kind ("integer 3", "range [1..3]", "value-error: ..."),
// and calls of built-ins by name.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "sysml.interpreter/builtin_functions.hpp"
#include "sysml.interpreter/error.hpp"
#include "sysml.interpreter/operators.hpp"
#include "sysml.interpreter/value.hpp"

namespace norvex::sysml::vm::testing {

inline constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
inline const double nan = std::numeric_limits<double>::quiet_NaN();
inline const double inf = std::numeric_limits<double>::infinity();

// The language's inclusive a..b.
inline Value range(std::int64_t a, std::int64_t b) { return Value{MultiplicityBounds{a, b + 1}}; }
// a..*.
inline Value unbounded(std::int64_t a) { return Value{MultiplicityBounds{a, std::nullopt}}; }
inline Value array(std::vector<Value> items) { return Value{std::move(items)}; }
inline Value positive_infinity() { return Value{Infinity{true}}; }
inline Value negative_infinity() { return Value{Infinity{false}}; }

// "null", or the kind and the text form: "integer 3", "rational 2.5", "array [1, 2]".
inline std::string describe(const Value& value) {
  if (value.is_null()) return "null";
  return fmt::format("{} {}", value.kind(), value);
}

inline std::string describe(const Error& error) { return fmt::format("{}: {}", error.code, error.message); }

template <class T, class E>
std::string describe(const std::expected<T, E>& result) {
  if (!result) {
    if constexpr (std::is_same_v<E, Error>) {
      return describe(result.error());
    } else if constexpr (std::is_same_v<E, OperatorFailure>) {
      const bool too_large = result.error().kind == OperatorFailureKind::too_large;
      return fmt::format("{}: {}", too_large ? "too large" : "error", result.error().message);
    } else {
      return fmt::format("error: {}", result.error());
    }
  }
  if constexpr (std::is_same_v<T, Value>) {
    return describe(*result);
  } else {
    return fmt::format("{}", *result);
  }
}

// Calls the built-in of that name with the values as arguments.
inline BuiltinResult call(std::string_view name, const std::vector<Value>& arguments) {
  auto id = lookup_builtin_function("Test", name);
  if (!id) throw std::invalid_argument(fmt::format("no built-in {}", name));
  std::vector<const Value*> pointers;
  for (const auto& a : arguments) pointers.push_back(&a);
  return (*builtin_function(*id))(pointers);
}

// One call and the description of its result.
struct CallCase {
  std::string_view function;
  std::vector<Value> arguments;
  std::string expected;
};

inline void check_calls(const std::vector<CallCase>& cases) {
  for (const auto& c : cases) {
    std::vector<std::string> shown;
    for (const auto& a : c.arguments) shown.push_back(describe(a));
    EXPECT_EQ(describe(call(c.function, c.arguments)), c.expected)
        << c.function << "(" << fmt::format("{}", fmt::join(shown, ", ")) << ")";
  }
}

}  // namespace norvex::sysml::vm::testing

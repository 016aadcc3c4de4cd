#include <gtest/gtest.h>

#include <cmath>

#include "sysml.interpreter/builtin/numeric.hpp"
#include "sysml.interpreter/tests/interpreter_fixture.hpp"

namespace norvex::sysml::vm {
namespace {

using namespace testing;

TEST(NumericBuiltinTest, ConversionsAndText) {
  check_calls({
      {"ToString", {"abc"}, "string \"abc\""},
      {"ToString", {2.0}, "string \"2\""},
      {"ToString", {0.1}, "string \"0.1\""},
      {"ToString", {range(1, 3)}, "string \"[1..3]\""},
      {"ToString", {Value{}}, "string \"null\""},
      {"ToString", {negative_infinity()}, "string \"-inf\""},
      {"ToString", {array({1, "a"})}, R"(string "[1, \"a\"]")"},
      {"ToReal", {"2.5"}, "rational 2.5"},
      {"ToReal", {"2.5 "}, "value-error: did not consume full string"},
      {"ToReal", {"+1"}, "value-error: invalid argument"},
      {"ToReal", {""}, "value-error: empty string"},
      {"ToReal", {true}, "type-error: Expected a string or a scalar value, but got true"},
      {"ToReal", {3}, "rational 3"},
      {"ToReal", {negative_infinity()}, "rational -inf"},
      {"ToRational",
       {positive_infinity()},
       "value-error: Could not convert inf to rational - value is not finite"},
      {"ToRational", {"nan"}, "value-error: Could not convert nan to rational - value is not finite"},
      {"ToRational", {"-0"}, "rational -0"},
      {"ToInteger", {2.9}, "integer 2"},
      {"ToInteger", {-2.9}, "integer -2"},
      {"ToInteger", {positive_infinity()}, fmt::format("integer {}", max64)},
      {"ToInteger", {1e300}, fmt::format("integer {}", min64)},
      {"ToInteger", {nan}, fmt::format("integer {}", min64)},
      {"ToInteger", {"-12"}, "integer -12"},
      {"ToInteger", {"99999999999999999999"}, fmt::format("integer {}", max64)},
      {"ToInteger", {"1.5"}, "value-error: did not consume full string"},
      {"ToInteger", {array({1})}, "type-error: Expected a string or a scalar value, but got [1]"},
      {"ToNatural", {"007"}, "integer 7"},
      {"ToNatural", {"-1"}, "value-error: invalid argument"},
      {"ToNatural", {"18446744073709551615"}, fmt::format("integer {}", max64)},
      {"ToNatural", {-1}, "value-error: Cannot convert a negative integer to Natural"},
      {"ToNatural", {1.0}, "type-error: Expected a string or an integer value but got rational"},
      {"ToNatural",
       {positive_infinity()},
       "type-error: Expected a string or an integer value but got infinity"},
      {"ToBoolean", {"True"}, "value-error: Expected `true` or `false` but got \"True\""},
      {"ToBoolean", {"false"}, "bool false"},
      {"ToBoolean", {"true"}, "bool true"},
      {"ToBoolean", {"a\tb"}, "value-error: Expected `true` or `false` but got \"a\\tb\""},
      {"ToBoolean", {1}, "type-error: Cannot cast integer to string"},
      {"Length", {"\xc3\xa9"}, "integer 2"},
      {"Substring", {"hello", 2, 4}, "string \"ell\""},
      {"Substring", {"hello", 1, 5}, "string \"hello\""},
      {"Substring", {"hello", 0, 2}, "type-error: Start index out of bounds"},
      {"Substring", {"hello", 2, 6}, "type-error: End index out of bounds"},
      {"Substring", {"hello", 3, 2}, "type-error: End index is lower than start index"},
      {"Substring", {"hello", 2.9, 3}, "string \"el\""},
      {"Substring", {"hello", min64, max64}, "type-error: Start index out of bounds"},
      {"Substring", {1, 1, 1}, "type-error: Cannot cast integer to string"},
      {"Substring", {"hello", 1, "x"}, "type-error: Cannot cast string to integer"},
  });
}

TEST(NumericBuiltinTest, ToComplex) {
  check_calls({
      {"ToComplex", {"(1.5, 0)"}, "rational 1.5"},
      {"ToComplex", {"( 2 ,-0 )"}, "rational 2"},
      {"ToComplex", {"(1, 2)"}, "internal-error: Imaginary numbers are not yet supported"},
      {"ToComplex", {"(1, nan)"}, "internal-error: Imaginary numbers are not yet supported"},
      {"ToComplex", {"(1,)"}, "value-error: Could not parse imaginary part: empty string"},
      {"ToComplex", {"(x, 0)"}, "value-error: Could not parse real part: invalid argument"},
      {"ToComplex",
       {"(1)"},
       "value-error: Invalid complex number string, expected `<number>` or `(<number>, <number>)`"},
      {"ToComplex",
       {"(1"},
       "value-error: Invalid complex number string, expected `<number>` or `(<number>, <number>)`"},
      {"ToComplex",
       {"1)"},
       "value-error: Invalid complex number string, expected `<number>` or `(<number>, <number>)`"},
      {"ToComplex",
       {"()"},
       "value-error: Invalid complex number string, expected `<number>` or `(<number>, <number>)`"},
      {"ToComplex",
       {"(1, 2, 3)"},
       "value-error: Invalid complex number string, expected `<number>` or `(<number>, <number>)`"},
      {"ToComplex", {"1e3"}, "rational 1000"},
      {"ToComplex", {""}, "value-error: Could not parse rational: empty string"},
      {"ToComplex", {" 1"}, "value-error: Could not parse rational: invalid argument"},
  });
}

TEST(NumericBuiltinTest, AbsMinMax) {
  check_calls({
      {"abs", {-7}, "integer 7"},
      {"abs", {-0.0}, "rational 0"},
      {"abs", {negative_infinity()}, "infinity inf"},
      {"abs", {min64}, fmt::format("integer {}", min64)},
      {"abs", {"s"}, "type-error: Expected a numerical type but got string"},
      {"max", {1, 2.5}, "rational 2.5"},
      {"min", {3, 3.0}, "rational 3"},
      {"max", {2, 2.0}, "rational 2"},
      {"max", {"b", "ab"}, "string \"b\""},
      {"min", {"b", "ab"}, "string \"ab\""},
      {"max", {nan, 1}, "integer 1"},
      {"max", {1, nan}, "rational nan"},
      {"max", {positive_infinity(), max64}, "infinity inf"},
      {"max", {"s", 1}, "type-error: Argument `x` expected a data value but got \"s\""},
      {"max", {1, "s"}, "type-error: Argument `y` expected a data value but got \"s\""},
      {"min", {true, 1}, "type-error: Argument `x` expected a data value but got true"},
  });
}

TEST(NumericBuiltinTest, Aggregates) {
  check_calls({
      {"sum", {Value{}}, "integer 0"},
      {"product", {Value{}}, "integer 1"},
      {"sum", {range(1, 100)}, "integer 5050"},
      {"product", {range(1, 5)}, "integer 120"},
      {"product", {range(-5, -1)}, "integer -120"},
      {"sum", {range(5, 3)}, "integer 0"},
      {"product", {range(5, 3)}, "integer 1"},
      {"sum", {array({1, 2.5})}, "rational 3.5"},
      {"product", {array({2, 2.5})}, "rational 5"},
      {"sum", {array({1, true})}, "type-error: expected scalar value(s)"},
      {"sum", {unbounded(1)}, "value-error: cannot accumulate unbounded range"},
      {"sum", {array({max64, 1})}, fmt::format("integer {}", min64)},
      {"sum", {true}, "type-error: expected scalar value but got bool"},
      {"product", {positive_infinity()}, "type-error: expected scalar value but got infinity"},
      {"sum", {"s"}, "type-error: expected scalar value but got string"},
      {"sum", {2.5}, "rational 2.5"},
      // Extremes: the closed form never overflows a signed type, and a long product is 0 at once.
      {"sum", {range(min64, max64 - 1)}, "integer 1"},
      {"sum", {range(min64, max64 - 2)}, fmt::format("integer {}", min64 + 3)},
      {"sum", {range(max64 - 1, max64 - 1)}, fmt::format("integer {}", max64 - 1)},
      {"sum", {range(min64, min64 + 1)}, "integer 1"},
      {"product", {range(1, 65)}, fmt::format("integer {}", min64)},  // 65! holds 2^63, not 2^64
      {"product", {range(1, 66)}, "integer 0"},
      {"product", {range(1, 20)}, "integer 2432902008176640000"},
      {"product", {range(1, 21)}, "integer -4249290049419214848"},
      {"product", {range(2, 66)}, "integer 0"},
      {"product", {range(-3, 4)}, "integer 0"},
      {"product", {range(min64, max64 - 1)}, "integer 0"},
      {"product", {Value{MultiplicityBounds{max64 - 1, max64}}}, fmt::format("integer {}", max64 - 1)},
      {"product1", {Value{}, -1}, "integer -1"},
      {"product1", {3, 2}, "value-error: Expected `one` to be unit, instead got 2"},
      {"product1", {2, -1}, "integer 2"},
      {"product1", {array({2, 3}), 1.0}, "integer 6"},
      {"sum0", {Value{}, 0.0}, "rational 0"},
      {"sum0", {Value{}, -0.0}, "rational -0"},
      {"sum0", {array({1}), positive_infinity()}, "value-error: Expected `zero` to be 0, instead got inf"},
      {"sum0", {array({1}), "s"}, "type-error: Cannot cast string to rational"},
      {"sum0", {array({1}), nan}, "value-error: Expected `zero` to be 0, instead got nan"},
  });
}

TEST(NumericBuiltinTest, Kernels) {
  check_calls({
      {"re", {"s"}, "type-error: Cannot cast string to rational"},
      {"re", {3}, "rational 3"},
      {"re", {positive_infinity()}, "rational inf"},
      {"im", {5}, "rational 0"},
      {"arg", {"s"}, "type-error: Cannot cast string to rational"},
      {"isUnit", {-1}, "bool true"},
      {"isZero", {-0.0}, "bool true"},
      {"isZero", {nan}, "bool false"},
      {"floor", {2.7}, "integer 2"},
      {"floor", {-2.5}, "integer -3"},
      {"floor", {-0.5}, "integer -1"},
      {"round", {2.5}, "integer 3"},
      {"round", {-2.5}, "integer -3"},
      {"round", {2.4}, "integer 2"},
      {"floor", {1e300}, fmt::format("integer {}", min64)},
      {"round", {nan}, fmt::format("integer {}", min64)},
      {"floor", {positive_infinity()}, fmt::format("integer {}", min64)},
      {"round", {9.2233720368547748e18}, "integer 9223372036854774784"},
      {"rat", {1}, "type-error: insufficient arguments"},
      {"rat", {1, 2, 3}, "type-error: too many arguments"},
      {"rat", {1, 0}, "value-error: Argument `y` cannot be 0"},
      {"rat", {1, 2}, "rational 0.5"},
      {"rat", {7, 2}, "rational 3.5"},
      {"rat", {7, 2.5}, "rational 3.5"},
      {"rat", {1, 0.5}, "value-error: Argument `y` cannot be 0"},
      {"rat", {1, positive_infinity()}, fmt::format("rational {}", 1.0 / static_cast<double>(max64))},
      {"rat", {"s", "t"}, "type-error: Cannot cast string to integer"},
      {"sqrt", {positive_infinity()}, "rational inf"},
      {"sqrt", {-0.0}, "rational -0"},
      {"deg", {1}, "rational 57.29577951308232"},
      {"rad", {180}, "rational 3.141592653589793"},
      {"cot", {0}, "value-error: `cot` is undefined for angle 0"},
      {"cot", {-0.0}, "value-error: `cot` is undefined for angle -0"},
      {"arcsin", {2}, "value-error: `arcsin` expected a unit value but got 2"},
      {"arcsin", {1.5}, "value-error: `arcsin` expected a unit value but got 1.5"},
      {"arccos", {nan}, "value-error: `arccos` expected a unit value but got nan"},
      {"arccos", {1}, "rational 0"},
      {"UnitBoundedReal", {-1}, "rational -1"},
      {"UnitBoundedReal",
       {1.0000001},
       "value-error: `UnitBoundedReal` expected a unit value but got 1.0000001"},
      {"allTrue", {Value{}}, "bool false"},
      {"allTrue", {array({})}, "bool true"},
      {"allTrue", {array({true, 1})}, "bool false"},
      {"anyTrue", {array({0, true})}, "bool true"},
      {"anyTrue", {false}, "bool false"},
  });
}

// libm may differ in the last place: these compare with a tolerance.
TEST(NumericBuiltinTest, Trigonometry) {
  struct Case {
    std::string_view function;
    double x;
    double expected;
  };
  const Case cases[] = {
      {"sin", M_PI / 2, 1.0},  {"cos", 0, 1.0},         {"tan", M_PI / 4, 1.0}, {"cot", M_PI / 4, 1.0},
      {"arctan", 1, M_PI / 4}, {"arcsin", 1, M_PI / 2}, {"sqrt", 2, M_SQRT2},
  };
  for (const auto& c : cases) {
    auto result = call(c.function, {c.x});
    ASSERT_TRUE(result && result->is_rational()) << c.function;
    EXPECT_NEAR(result->get_rational(), c.expected, 1e-12) << c.function;
  }
  for (double x : {-1.0, -inf}) EXPECT_TRUE(std::isnan(call("sqrt", {x})->get_rational())) << x;
}

TEST(NumericBuiltinTest, SubstringCutsBytes) {
  EXPECT_EQ(*builtin::Substring::evaluate("\xc3\xa9t\xc3\xa9", 2, 3), "\xa9t");
}

}  // namespace
}  // namespace norvex::sysml::vm

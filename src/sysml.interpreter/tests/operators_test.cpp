#include "sysml.interpreter/operators.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "sysml.interpreter/tests/interpreter_fixture.hpp"
#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml::vm {
namespace {

using namespace testing;
using O = Operator;

std::string apply(Operator op, const Value& lhs, const Value& rhs) {
  auto kernel = find_checked_operator(op, lhs.kind(), rhs.kind());
  if (!kernel) return "no operator";
  return describe((*kernel)(lhs, rhs));
}

struct OperatorCase {
  Operator op;
  Value lhs;
  Value rhs;
  std::string expected;
};

TEST(OperatorTest, Cases) {
  const std::vector<OperatorCase> cases{
      {O::Divide, 7, 2, "integer 3"},
      {O::Divide, -7, 2, "integer -3"},
      {O::Modulo, -7, 2, "integer -1"},
      {O::Modulo, 7, -2, "integer 1"},
      {O::Divide, 1, 0, "error: Division by zero error"},
      {O::Modulo, 1, 0, "error: Modulo by zero error"},
      {O::Divide, 1, 0.0, "rational inf"},
      {O::Plus, "ab", "c", R"(string "abc")"},
      {O::ExponentStar, 2, 3, "rational 8"},
      {O::ExponentCaret, 2, 3, "rational 8"},
      {O::ExponentCaret, 2.0, 0.5, "rational 1.4142135623730951"},
      {O::Plus, max64, 1, fmt::format("integer {}", min64)},
      {O::Minus, min64, 1, fmt::format("integer {}", max64)},
      {O::Multiply, max64, 2, "integer -2"},
      {O::Multiply, min64, -1, fmt::format("integer {}", min64)},
      {O::Minus, min64, Value{}, fmt::format("integer {}", min64)},
      // The quotient that does not fit: the smallest integer and remainder 0, not a trap.
      {O::Divide, min64, -1, fmt::format("integer {}", min64)},
      {O::Modulo, min64, -1, "integer 0"},
      {O::Range, 3, 3, "integer 3"},
      {O::Range, 3, 5, "range [3..5]"},
      {O::Range, 5, 3, "range [5..3]"},
      {O::Range, 0, positive_infinity(), "range [0..*]"},
      {O::Range, 0, negative_infinity(), "range [0..*]"},
      {O::Range, positive_infinity(), positive_infinity(), fmt::format("range [{}..*]", max64)},
      {O::Range, negative_infinity(), 7, "no operator"},
      {O::Range, negative_infinity(), positive_infinity(), fmt::format("range [{}..*]", min64)},
      // The largest integer is the stored exclusive bound: it is left out of the range.
      {O::Range, max64 - 2, max64, fmt::format("range [{}..{}]", max64 - 2, max64 - 1)},
      // Empty, though the range text counts a lower bound at the largest integer as one value.
      {O::Range, max64, max64, fmt::format("range [{}]", max64)},
      {O::Range, min64, max64, fmt::format("range [{}..{}]", min64, max64 - 1)},
      {O::Less, "abc", "abd", "bool true"},
      {O::Less, "ab", "abc", "bool true"},
      {O::Greater, "b", "abc", "bool true"},
      {O::LessEqual, "", "", "bool true"},
      {O::Less, "\xff", "a", "bool false"},  // bytes compare unsigned
      {O::Less, 1, 1.5, "bool true"},
      {O::Less, 1.0, nan, "bool false"},
      {O::Less, nan, 1.0, "bool false"},
      {O::GreaterEqual, nan, nan, "bool false"},
      {O::GreaterEqual, max64, static_cast<double>(max64), "bool true"},
      {O::Or, true, false, "bool true"},
      {O::Or, false, false, "bool false"},
      {O::And, false, true, "bool false"},
      {O::Xor, true, true, "bool false"},
      {O::Plus, 1, "a", "no operator"},
      {O::Plus, Value{}, 1, "no operator"},
      {O::Modulo, 2, 1.5, "no operator"},
      {O::Plus, "ab", "cd", "string \"abcd\""},
      {O::Minus, 5, Value{}, "integer -5"},
      {O::Plus, 5, Value{}, "integer 5"},
      {O::Minus, 0.0, Value{}, "rational -0"},
      {O::Not, true, Value{}, "bool false"},
      {O::Not, 1, Value{}, "no operator"},
      {O::Equals, 1, 1.0, "bool true"},
      {O::NotSame, 1, 1.0, "bool false"},
      {O::Equals, range(1, 3), array({1, 2, 3}), "bool true"},
      {O::Equals, "a", 1, "bool false"},
      {O::Implies, true, true, "no operator"},
      {O::LogicalOr, true, true, "no operator"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(apply(c.op, c.lhs, c.rhs), c.expected)
        << std::to_underlying(c.op) << " " << describe(c.lhs) << " " << describe(c.rhs);
}

TEST(OperatorTest, RangeToTheLargestIntegerLeavesItOut) {
  auto range = (*find_checked_operator(O::Range, ValueKind::integer, ValueKind::integer))(max64, max64);
  ASSERT_TRUE(range && range->is_range());
  EXPECT_EQ(range->size(), 0);
  EXPECT_FALSE(range->to_bool());
}

TEST(OperatorTest, ZeroByZeroIsNan) {
  // The sign of the NaN is the processor's: only its kind and NaN-ness are fixed.
  auto quotient = (*find_checked_operator(O::Divide, ValueKind::rational, ValueKind::integer))(0.0, 0);
  ASSERT_TRUE(quotient && quotient->is_rational());
  EXPECT_TRUE(std::isnan(quotient->get_rational()));
}

// Joined strings stay within the budget that arrays have: exactly the budget is accepted, a byte more is
// not, whichever operand is the long one.
TEST(OperatorTest, JoinedStringsStayWithinTheBudget) {
  auto join = *find_checked_operator(O::Plus, ValueKind::string, ValueKind::string);
  const Value long_text{std::string(max_string_bytes - 1, 'a')};
  auto fits = join(long_text, Value{"b"});
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(fits->get_string().size(), max_string_bytes);
  for (const auto& [lhs, rhs] : {std::pair{long_text, Value{"bc"}}, std::pair{Value{"bc"}, long_text}}) {
    auto joined = join(lhs, rhs);
    ASSERT_FALSE(joined.has_value());
    EXPECT_EQ(joined.error(), (OperatorFailure{OperatorFailureKind::too_large,
                                               "Not enough memory for the string - too large"}));
  }
}

TEST(OperatorTest, NegatedNanKeepsItsPayloadWithTheOtherSign) {
  auto negated =
      (*find_checked_operator(O::Minus, ValueKind::rational, ValueKind::null))(Value{nan}, Value{});
  ASSERT_TRUE(negated.has_value());
  EXPECT_TRUE(std::isnan(negated->get_rational()));
  EXPECT_TRUE(std::signbit(negated->get_rational()));
}

TEST(OperatorTest, ValidatedKernelsRaiseWhereCheckedOnesFail) {
  auto divide = find_validated_operator(O::Divide, ValueKind::integer, ValueKind::integer);
  ASSERT_TRUE(divide);
  EXPECT_EQ((*divide)(7, 2).get_integer(), 3);
  try {
    (*divide)(1, 0);
    ADD_FAILURE() << "no exception";
  } catch (const std::bad_expected_access<OperatorFailure>& e) {
    EXPECT_EQ(e.error().message, "Division by zero error");
  }
  auto modulo = find_validated_operator(O::Modulo, ValueKind::integer, ValueKind::integer);
  EXPECT_THROW((*modulo)(1, 0), std::bad_expected_access<OperatorFailure>);
}

TEST(OperatorTest, OperatorCodesPastTheTableAreOutOfRange) {
  for (std::uint8_t op : {39, 255}) {
    try {
      (void)find_checked_operator(op, 0, 0);
      ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "invalid array<T, N> subscript");
    }
    EXPECT_THROW((void)find_validated_operator(op, 1, 1), std::out_of_range);
    EXPECT_THROW((void)operator_result_kind(op, 10, 10), std::out_of_range);
  }
  // The last valid cell.
  EXPECT_FALSE(find_checked_operator(38, 10, 10));
}

// One value of each kind for each side, from a small model.
class OperatorTableTest : public sysml::testing::DocumentTest {
 protected:
  Feature& a = make<Feature>();
  Feature& b = make<Feature>();
  Metaclass& meta = make<Metaclass>();

  std::array<Value, value_kind_count> samples(bool left) {
    return {Value{},
            Value{left ? 7 : 2},
            Value{left ? 2.5 : 0.5},
            Value{left},
            Value{Infinity{left}},
            Value{left ? "ab" : "cd"},
            range(1, left ? 3 : 4),
            array({1, "x"}),
            Value{ElementRef{a}},
            Value{BoundMetaclass{ElementRef{a}, NodeRef<const Type>{meta}}},
            Value{ElementRef{a}, ElementRef{b}}};
  }
};

TEST_F(OperatorTableTest, TablesHoldTheSameCellsAndKernelsGiveTheirKind) {
  auto lhs = samples(true);
  auto rhs = samples(false);
  std::size_t filled = 0;
  for (std::uint8_t op = 0; op < operator_kind_count; ++op) {
    for (std::uint8_t l = 0; l < value_kind_count; ++l) {
      for (std::uint8_t r = 0; r < value_kind_count; ++r) {
        auto kind = operator_result_kind(op, l, r);
        auto checked = find_checked_operator(op, l, r);
        auto validated = find_validated_operator(op, l, r);
        ASSERT_EQ(kind.has_value(), checked.has_value()) << int{op} << " " << int{l} << " " << int{r};
        ASSERT_EQ(kind.has_value(), validated.has_value()) << int{op} << " " << int{l} << " " << int{r};
        if (!kind) continue;
        ++filled;
        auto result = (*checked)(lhs[l], rhs[r]);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->kind(), *kind) << int{op} << " " << int{l} << " " << int{r};
        EXPECT_EQ(describe((*validated)(lhs[l], rhs[r])), describe(*result));
      }
    }
  }
  EXPECT_EQ(filled, 541u);
  // The one exception to the result kind: a range of one integer is that integer.
  EXPECT_EQ(apply(O::Range, 4, 4), "integer 4");
  EXPECT_EQ(*operator_result_kind(O::Range, ValueKind::integer, ValueKind::integer), ValueKind::range);
}

TEST_F(OperatorTableTest, EqualityTakesEveryPairOfKinds) {
  auto lhs = samples(true);
  for (auto op : {O::Equals, O::Same, O::NotEquals, O::NotSame})
    for (std::size_t l = 0; l < value_kind_count; ++l)
      for (std::size_t r = 0; r < value_kind_count; ++r) {
        auto result = (*find_checked_operator(op, lhs[l].kind(), lhs[r].kind()))(lhs[l], lhs[r]);
        ASSERT_TRUE(result->is_bool());
        bool same = op == O::Equals || op == O::Same;
        // Each sample equals itself and, of these samples, nothing else.
        EXPECT_EQ(result->get_bool(), same == (l == r)) << std::to_underlying(op) << " " << l << " " << r;
      }
}

}  // namespace
}  // namespace norvex::sysml::vm

#include <gtest/gtest.h>

#include "sysml.interpreter/builtin/sequence.hpp"
#include "sysml.interpreter/tests/interpreter_fixture.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml::vm {
namespace {

using namespace testing;

// A range holding no integer (empty, not null): from 5 to 5.
Value empty_range(std::int64_t at = 5) { return Value{MultiplicityBounds{at, at}}; }

TEST(SequenceBuiltinTest, Equality) {
  check_calls({
      {"equals", {1, 1.0}, "bool true"},
      {"equals", {1.0, 1}, "bool true"},
      {"equals", {max64, positive_infinity()}, "bool true"},
      {"equals", {positive_infinity(), max64}, "bool false"},
      {"equals", {min64, negative_infinity()}, "bool true"},
      {"equals", {positive_infinity(), positive_infinity()}, "bool true"},
      {"equals", {range(1, 3), array({1, 2, 3})}, "bool true"},
      {"equals", {array({1.5, 2, 3}), range(1, 3)}, "bool true"},
      {"equals", {array({1, 2}), range(1, 3)}, "bool false"},
      {"equals", {array({1, "2", 3}), range(1, 3)}, "bool false"},
      {"equals", {range(1, 3), range(1, 3)}, "bool true"},
      {"equals", {unbounded(1), unbounded(1)}, "bool true"},
      {"equals", {unbounded(1), range(1, 3)}, "bool false"},
      {"equals", {empty_range(), Value{}}, "bool false"},
      {"equals", {empty_range(), array({})}, "bool true"},
      {"equals", {Value{}, Value{}}, "bool true"},
      {"equals", {nan, nan}, "bool false"},
      {"equals", {range(3, 3), 3}, "bool false"},
      {"equals", {"ab", "ab"}, "bool true"},
      {"equals", {"ab", "abc"}, "bool false"},
      {"equals", {true, 1}, "bool false"},
      {"equals", {array({1, array({2})}), array({1.0, array({2.0})})}, "bool true"},
      {"same", {1, 1.0}, "bool true"},
      {"equals", {1}, "type-error: insufficient arguments"},
  });
}

TEST(SequenceBuiltinTest, MembershipTests) {
  using builtin::sequence::contains;
  EXPECT_TRUE(contains(range(1, 3), 2.0));
  EXPECT_FALSE(contains(range(1, 3), 2.5));
  EXPECT_TRUE(contains(unbounded(1), positive_infinity()));
  EXPECT_TRUE(contains(unbounded(1), 1e300));  // a whole number beyond 64 bits reads as the largest
  EXPECT_FALSE(contains(range(1, 3), "2"));
  EXPECT_FALSE(contains(Value{}, Value{}));
  check_calls({
      {"includes", {array({1, 2}), 2}, "bool true"},
      {"includes", {array({1, 2}), Value{}}, "bool false"},
      {"excludes", {array({1, 2}), Value{}}, "bool true"},
      {"includes", {range(1, 10), range(3, 4)}, "bool true"},
      {"includes", {range(3, 4), range(1, 10)}, "bool false"},
      {"includes", {unbounded(1), range(3, 4)}, "bool true"},
      {"includes", {range(1, 10), unbounded(3)}, "bool false"},
      {"includes", {empty_range(), empty_range(7)}, "bool false"},
      {"includes", {range(1, 3), empty_range(7)}, "bool true"},
      {"includes", {array({1, 2, 3}), range(1, 3)}, "bool true"},
      {"includes", {array({1, 2, 3}), unbounded(1)}, "bool false"},
      {"includes", {array({1, 2}), array({})}, "bool false"},
      {"excludes", {range(1, 5), empty_range(7)}, "bool false"},
      {"excludes", {range(1, 5), range(6, 9)}, "bool true"},
      {"excludes", {range(1, 5), range(5, 9)}, "bool false"},
      {"excludes", {empty_range(), range(1, 3)}, "bool true"},
      {"excludes", {unbounded(3), range(0, 2)}, "bool true"},
      // A long or unbounded y is tested through the items of x.
      {"excludes", {array({0, -5}), unbounded(1)}, "bool true"},
      {"excludes", {array({0, 7}), unbounded(1)}, "bool false"},
      {"excludes", {3.0, range(0, 1000000000000)}, "bool false"},
      {"excludes", {3.5, range(0, 1000000000000)}, "bool true"},
      {"excludes", {positive_infinity(), unbounded(0)}, "bool true"},
      {"excludes", {9223372036854775808.0, unbounded(0)}, "bool false"},
      {"excludes", {9223372036854775808.0, range(0, max64 - 2000)}, "bool true"},
      {"excludes", {9223372036854775808.0, range(max64 - 100, max64 - 50)}, "bool false"},
      {"excludes", {1e300, unbounded(0)}, "bool true"},
      {"excludes", {"s", range(1, 3)}, "bool true"},
      {"excludes", {array({1, 2}), array({3, 4})}, "bool true"},
      {"includesOnly", {array({1, 2}), array({2, 1})}, "bool true"},
      {"includesOnly", {array({1, 2}), array({2})}, "bool false"},
      {"size", {unbounded(1)}, "integer 0"},
      {"size", {range(1, 3)}, "integer 3"},
      {"notEmpty", {empty_range()}, "bool false"},
      {"notEmpty", {0}, "bool true"},
      {"isEmpty", {Value{}}, "bool true"},
      {"isEmpty", {range(3, 2)}, "bool true"},
      {"isEmpty", {unbounded(1)}, "bool false"},
  });
}

TEST(SequenceBuiltinTest, UnionAndIntersection) {
  check_calls({
      {"union", {Value{}, 5}, "integer 5"},
      {"union", {5, Value{}}, "integer 5"},
      {"union", {range(1, 4), range(5, 9)}, "range [1..9]"},
      {"union", {range(5, 9), range(1, 4)}, "range [1..9]"},
      {"union", {range(1, 4), unbounded(5)}, "range [1..*]"},
      {"union", {range(1, 2), 5}, "array [1, 2, 5]"},
      {"union", {unbounded(1), 0}, "value-error: Cannot union sequence with an infinite range [1..*]"},
      {"union", {0, unbounded(2)}, "value-error: Cannot union infinite range [2..*] with another sequence"},
      {"union", {array({1, 2}), array({1, 2})}, "array [1, 2, 1, 2]"},
      {"union", {range(0, 1000000000000), 1}, "value-error: Not enough memory for the array - too large"},
      {"including", {1, array({2})}, "array [1, 2]"},
      {"intersection", {range(1, 10), unbounded(5)}, "range [5..10]"},
      {"intersection", {unbounded(1), unbounded(5)}, "range [5..*]"},
      {"intersection", {range(1, 5), range(5, 9)}, "integer 5"},
      {"intersection", {range(1, 3), range(7, 9)}, "null"},
      {"intersection", {range(1, 10), array({2, 2.0, 2.5, true})}, "array [2, 2]"},
      {"intersection",
       {unbounded(1), array({max64, positive_infinity(), negative_infinity()})},
       fmt::format("array [{}, inf]", max64)},
      {"intersection", {array({1, 2, 2}), 2}, "array [2, 2]"},
      {"intersection", {array({1, "a"}), range(0, 5)}, "integer 1"},
      {"intersection", {Value{}, 1}, "null"},
  });
}

TEST(SequenceBuiltinTest, Excluding) {
  check_calls({
      {"excluding", {range(1, 10), range(4, 6)}, "array [1, 2, 3, 7, 8, 9, 10]"},
      {"excluding", {range(1, 10), range(1, 3)}, "range [4..10]"},
      {"excluding", {range(1, 10), range(8, 20)}, "range [1..7]"},
      {"excluding", {range(1, 10), range(0, 20)}, "null"},
      {"excluding", {range(1, 10), range(11, 20)}, "range [1..10]"},
      {"excluding", {range(1, 10), range(2, 10)}, "integer 1"},
      {"excluding", {range(1, 10), empty_range()}, "range [1..10]"},
      {"excluding",
       {unbounded(1), range(3, 5)},
       "value-error: Cannot exclude values from an infinite range [1..*]"},
      {"excluding", {unbounded(1), unbounded(5)}, "range [1..4]"},
      {"excluding", {unbounded(1), range(0, 4)}, "range [5..*]"},
      {"excluding", {array({1, 2, 1, 3}), 1}, "array [2, 3]"},
      {"excluding", {range(1, 5), 3}, "array [1, 2, 4, 5]"},
      {"excluding", {range(1, 1000000000000), 5}, "value-error: Not enough memory for the array - too large"},
      {"excluding",
       {range(min64, max64 - 1), range(min64 + 1, max64 - 2)},
       fmt::format("array [{}, {}]", min64, max64 - 1)},
      {"excluding", {range(min64, max64 - 1), range(min64 + 1, max64 - 1)}, fmt::format("integer {}", min64)},
  });
}

TEST(SequenceBuiltinTest, Positions) {
  check_calls({
      {"includingAt", {array({1, 2, 3}), 9, 2}, "array [1, 9, 2, 3]"},
      {"includingAt", {array({1, 2, 3}), 9, 1}, "array [9, 1, 2, 3]"},
      {"includingAt", {array({1, 2, 3}), 9, 4}, "array [1, 2, 3, 9]"},
      {"includingAt", {array({1, 2, 3}), 9, 10}, "array [1, 2, 3, 9]"},
      {"includingAt", {array({1, 2, 3}), 9, min64}, "array [9, 1, 2, 3]"},
      {"includingAt", {range(1, 5), 9, 5}, "array [1, 2, 3, 4, 9, 5]"},
      {"includingAt", {range(1, 5), range(6, 8), 6}, "range [1..8]"},
      {"includingAt", {range(3, 5), range(1, 2), 1}, "range [1..5]"},
      {"includingAt", {range(1, 5), 0, 1}, "array [0, 1, 2, 3, 4, 5]"},
      {"includingAt", {Value{}, 1, 1}, "integer 1"},
      {"includingAt", {1, Value{}, 1}, "integer 1"},
      {"includingAt",
       {unbounded(1), 0, 1},
       "value-error: Cannot splice values into an infinite range [1..*]"},
      {"includingAt",
       {1, unbounded(5), 1},
       "value-error: Cannot splice infinite range [5..*] into another sequence"},
      {"includingAt", {1, 2}, "type-error: insufficient arguments"},
      {"excludingAt", {array({1, 2, 3, 4}), 2, Value{}}, "array [1, 3, 4]"},
      {"excludingAt", {array({1, 2, 3, 4}), 2, 3}, "array [1, 4]"},
      {"excludingAt", {array({1, 2, 3, 4}), 3, 1}, "array [1, 2, 3, 4]"},
      {"excludingAt", {array({1, 2, 3, 4}), min64, max64}, "null"},
      {"excludingAt", {range(1, 5), 5, Value{}}, "array [1, 2, 3, 4]"},
      {"excludingAt", {range(1, 3), 1, 3}, "array []"},
      {"excludingAt", {unbounded(1), 2, Value{}}, "value-error: Trying to concat unbounded range"},
      {"excludingAt",
       {range(1, 1000000000000), 2, Value{}},
       "value-error: Not enough memory for the array - too large"},
      {"excludingAt", {array({1}), 2}, "type-error: insufficient arguments"},
      {"excludingAt", {array({1}), "x", Value{}}, "type-error: Cannot cast string to integer"},
      {"subsequence", {array({1, 2, 3, 4}), 2, Value{}}, "array [2, 3, 4]"},
      {"subsequence", {array({1, 2, 3, 4}), 2, 3}, "array [2, 3]"},
      {"subsequence", {array({1, 2, 3, 4}), 0, 2}, "array [1, 2]"},
      {"subsequence", {array({1, 2, 3, 4}), 3, 2}, "null"},
      {"subsequence", {array({1, 2, 3, 4}), 5, Value{}}, "null"},
      {"subsequence", {array({1, 2, 3, 4}), min64, max64}, "array [1, 2, 3, 4]"},
      {"subsequence", {range(1, 10), 3, 5}, "range [3..5]"},
      {"subsequence", {range(1, 5), 5, Value{}}, "integer 5"},
      {"subsequence", {unbounded(1), 3, Value{}}, "range [3..*]"},
      // The end position saturates like every exclusive bound, so the largest integer is left out.
      {"subsequence", {unbounded(1), max64, max64}, "null"},
      {"subsequence", {unbounded(1), max64 - 1, max64}, fmt::format("integer {}", max64 - 1)},
      {"subsequence", {unbounded(1), max64, Value{}}, fmt::format("range [{}..*]", max64)},
      {"head", {range(1, 3)}, "integer 1"},
      {"head", {array({7, 8})}, "integer 7"},
      {"head", {empty_range()}, "null"},
      {"tail", {range(1, 3)}, "range [2..3]"},
      {"tail", {range(5, 6)}, "integer 6"},
      {"tail", {array({7, 8})}, "integer 8"},
      {"tail", {5}, "null"},
      {"tail", {unbounded(1)}, "range [2..*]"},
      {"last", {range(1, 3)}, "integer 3"},
      {"last", {range(min64, max64 - 1)}, fmt::format("integer {}", max64 - 1)},
      {"last", {unbounded(1)}, "value-error: `last` is undefined on an unbounded range"},
      {"last", {Value{}}, "null"},
      {"last", {empty_range()}, "null"},
  });
  // The split itself, with a one-integer range and positions beyond the range.
  auto [before, after] = builtin::sequence::split_range(MultiplicityBounds{5, 6}, 2);
  EXPECT_EQ(before, (MultiplicityBounds{5, 6}));
  EXPECT_EQ(after, (MultiplicityBounds{0, 0}));
  std::tie(before, after) =
      builtin::sequence::split_range(MultiplicityBounds{max64 - 1, std::nullopt}, max64);
  EXPECT_EQ(before, (MultiplicityBounds{max64 - 1, max64}));
  EXPECT_EQ(after, (MultiplicityBounds{max64, std::nullopt}));
}

class SequenceElementTest : public sysml::testing::DocumentTest {
 protected:
  Feature& a = make<Feature>();
  Feature& b = make<Feature>();
  Feature& c = make<Feature>();
  Metaclass& m1 = make<Metaclass>();
  Metaclass& m2 = make<Metaclass>();
  Value e(Feature& f) { return Value{ElementRef{f}}; }
};

TEST_F(SequenceElementTest, ElementsStayInline) {
  const std::string pa = element_path(a), pb = element_path(b), pc = element_path(c);
  check_calls({
      {"union", {e(a), e(b)}, "[element] [" + pa + ", " + pb + "]"},
      {"union",
       {Value{ElementRef{a}, ElementRef{b}}, e(c)},
       "[element] [" + pa + ", " + pb + ", " + pc + "]"},
      {"union",
       {Value{ElementRef{a}, ElementRef{b}}, Value{ElementRef{c}, ElementRef{a}}},
       "array [" + pa + ", " + pb + ", " + pc + ", " + pa + "]"},
      {"equals",
       {Value{BoundMetaclass{ElementRef{a}, NodeRef<const Type>{m1}}},
        Value{BoundMetaclass{ElementRef{a}, NodeRef<const Type>{m2}}}},
       "bool true"},
      {"equals", {e(a), Value{ElementRef{a}, ElementRef{b}}}, "bool false"},
      {"equals", {Value{ElementRef{a}, ElementRef{b}}, Value{ElementRef{a}, ElementRef{b}}}, "bool true"},
      {"includes", {Value{ElementRef{a}, ElementRef{b}}, e(b)}, "bool true"},
      {"excluding",
       {Value{ElementRef{a}, ElementRef{b}, ElementRef{c}}, e(b)},
       "[element] [" + pa + ", " + pc + "]"},
      {"intersection", {Value{ElementRef{a}, ElementRef{b}}, array({e(b), 1})}, "element " + pb},
      {"includingAt",
       {Value{ElementRef{a}, ElementRef{b}}, e(c), 2},
       "[element] [" + pa + ", " + pc + ", " + pb + "]"},
      {"excludingAt", {Value{ElementRef{a}, ElementRef{b}, ElementRef{c}}, 1, 2}, "element " + pc},
      {"subsequence",
       {Value{ElementRef{a}, ElementRef{b}, ElementRef{c}}, 2, Value{}},
       "[element] [" + pb + ", " + pc + "]"},
      {"head", {Value{ElementRef{a}, ElementRef{b}}}, "element " + pa},
      {"tail", {Value{ElementRef{a}, ElementRef{b}}}, "element " + pb},
      {"last", {Value{ElementRef{a}, ElementRef{b}}}, "element " + pb},
  });
}

}  // namespace
}  // namespace norvex::sysml::vm

namespace norvex::sysml::vm {
namespace {

using namespace testing;

// Long arrays are searched through a hash index; its answers must be those of the item-by-item scan,
// for every kind of item, including numbers that are equal across kinds.
TEST(SequenceBuiltinTest, HashedMembershipAgreesWithTheScan) {
  const std::vector<Value> pool{
      Value{},
      0,
      -0.0,
      0.0,
      1,
      1.0,
      2.5,
      max64,
      max64 - 1,
      min64,
      9223372036854775808.0,
      -9223372036854775808.0,
      nan,
      positive_infinity(),
      negative_infinity(),
      true,
      false,
      "a",
      "",
      range(1, 2),
      unbounded(3),
      array({1, 2}),
      array({}),
      empty_range(),
      3,
  };
  std::uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>(state >> 33);
  };
  for (int round = 0; round < 50; ++round) {
    std::vector<Value> haystack;
    std::size_t n = 17 + next() % 30;
    for (std::size_t i = 0; i < n; ++i) haystack.push_back(pool[next() % pool.size()]);
    Value hay{haystack};
    // Every value of the pool as needle: `excluding` drops it, `excludes` and `includes` see it, and
    // `intersection` keeps it exactly when an item equals it.
    for (const auto& needle : pool) {
      bool scanned = false;
      for (const auto& item : haystack) scanned |= builtin::sequence::Equals::evaluate(item, needle);
      Value twice = array({needle, needle});
      auto rest = builtin::sequence::Excluding::evaluate(twice, hay);
      ASSERT_TRUE(rest.has_value());
      EXPECT_EQ(rest->is_null(), scanned) << describe(needle) << " in " << describe(hay);
      EXPECT_EQ(builtin::sequence::Excludes::evaluate(hay, twice), !scanned) << describe(needle);
      EXPECT_EQ(builtin::sequence::Includes::evaluate(hay, twice), scanned) << describe(needle);
      EXPECT_EQ(builtin::sequence::Intersection::evaluate(twice, hay).is_null(), !scanned)
          << describe(needle);
    }
  }
}

TEST(SequenceBuiltinTest, LongArraysInLinearTime) {
  // Two arrays of 200,000 integers: a scan would compare 4e10 pairs.
  auto numbers = [](std::int64_t from, std::int64_t count) {
    Value::Array items;
    for (std::int64_t i = 0; i < count; ++i) items.emplace_back(from + i);
    return Value{std::move(items)};
  };
  Value a = numbers(0, 200000);
  Value b = numbers(100000, 200000);
  auto common = builtin::sequence::Intersection::evaluate(a, b);
  ASSERT_TRUE(common.is_array());
  EXPECT_EQ(common.size(), 100000);
  auto rest = builtin::sequence::Excluding::evaluate(a, b);
  ASSERT_TRUE(rest && rest->is_array());
  EXPECT_EQ(rest->size(), 100000);
  EXPECT_FALSE(builtin::sequence::Includes::evaluate(a, b));
  EXPECT_FALSE(builtin::sequence::Excludes::evaluate(a, b));
}

}  // namespace
}  // namespace norvex::sysml::vm

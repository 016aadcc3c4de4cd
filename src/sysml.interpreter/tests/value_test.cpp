#include "sysml.interpreter/value.hpp"

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "sysml.interpreter/tests/interpreter_fixture.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.stdlib/cached.hpp"
#include "sysml.stdlib/tests/library_fixture.hpp"

namespace norvex::sysml::vm {
namespace {

using namespace testing;

class ValueTest : public sysml::testing::DocumentTest {
 protected:
  Feature& a = make<Feature>();
  Feature& b = make<Feature>();
  Feature& c = make<Feature>();
  Feature& d = make<Feature>();
  Value element(Feature& f) { return Value{ElementRef{f}}; }
};

TEST_F(ValueTest, SequenceShapes) {
  struct Case {
    std::vector<Value> values;
    std::string expected;
  };
  const std::vector<Case> cases{
      {{}, "null"},
      {{5}, "integer 5"},
      {{array({1, 2})}, "array [1, 2]"},
      {{element(a), element(b)}, "[element] [" + element_path(a) + ", " + element_path(b) + "]"},
      {{element(a), element(b), element(c), element(d)},
       "array [" + element_path(a) + ", " + element_path(b) + ", " + element_path(c) + ", " +
           element_path(d) + "]"},
      {{element(a), 1}, "array [" + element_path(a) + ", 1]"},
      {{array({1, 2}), 3}, "array [[1, 2], 3]"},
      {{Value{}, Value{}}, "array [null, null]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(Value::from_span(std::span<const Value>{c.values})), c.expected);
    auto moved = c.values;
    EXPECT_EQ(describe(Value::from_span(std::span<Value>{moved})), c.expected);
    EXPECT_EQ(describe(Value::from_vector(std::vector<Value>{c.values})), c.expected);
  }
  EXPECT_EQ(Value::from_span(std::span<const Value>{std::vector<Value>{element(a), element(b)}}).size(), 2);

  std::vector<ElementRef> refs{ElementRef{a}, ElementRef{b}, ElementRef{c}, ElementRef{d}};
  EXPECT_TRUE(Value::from_elements({}).is_null());
  EXPECT_TRUE(Value::from_elements(std::span{refs}.first(1)).is_element());
  EXPECT_TRUE(Value::from_elements(std::span{refs}.first(3)).is_element_list());
  EXPECT_EQ(Value::from_elements(refs).kind(), ValueKind::array);
  EXPECT_EQ(Value::from_elements(refs).get_array()[3].get_element(), ElementRef{d});

  EXPECT_EQ(describe(Value::from_range(7, 8)), "integer 7");
  auto empty = Value::from_range(7, 7);
  EXPECT_TRUE(empty.is_range());
  EXPECT_EQ(empty.size(), 0);
  EXPECT_FALSE(empty.to_bool());
  EXPECT_EQ(describe(Value::from_range(max64, max64)), fmt::format("range [{}]", max64));
}

TEST_F(ValueTest, CheckedAccessAndCastErrors) {
  EXPECT_EQ(*Value{3}.as_integer(), 3);
  EXPECT_EQ(format_cast_error(Value{2.0}.as_integer().error()), "Cannot cast rational to integer");
  EXPECT_EQ(format_cast_error(Value{2}.as_rational().error()), "Cannot cast integer to rational");
  EXPECT_EQ(format_cast_error(Value{"s"}.as_integer().error()), "Cannot cast string to integer");
  EXPECT_EQ(format_cast_error(Value{ElementRef{a}, ElementRef{b}}.as_element().error()),
            "Cannot cast [element] to element");
  EXPECT_EQ(format_cast_error(CastError{ValueKind(12), ValueKind::integer}),
            "Cannot cast unknown to integer");
  fmt::memory_buffer out;
  format_cast_error(out, CastError{ValueKind::boolean, ValueKind::string});
  EXPECT_EQ(fmt::to_string(out), "Cannot cast bool to string");
  EXPECT_TRUE(Value{}.as_null().has_value());
  EXPECT_FALSE(Value{0}.as_null().has_value());

  auto four = Value::from_elements(
      std::vector<ElementRef>{ElementRef{a}, ElementRef{b}, ElementRef{c}, ElementRef{d}});
  EXPECT_EQ(format_cast_error(four.elements().error()), "Cannot cast array to [element]");
  EXPECT_TRUE(Value{}.elements()->empty());
  EXPECT_EQ(element(a).elements()->size(), 1u);
  EXPECT_EQ(Value(ElementRef{a}, ElementRef{b}, ElementRef{c}).elements()->size(), 3u);
  EXPECT_TRUE(Value{}.elements_or_empty().empty());
  EXPECT_TRUE(Value{1}.elements_or_empty().empty());

  EXPECT_THROW((void)Value{1}.get_string(), std::bad_variant_access);
}

TEST(ValueConversionTest, Coercions) {
  struct Case {
    Value value;
    std::string real;
    std::string integer;
  };
  const std::vector<Case> cases{
      {3, "3", "3"},
      {2.9, "2.9", "2"},
      {-2.9, "-2.9", "-2"},
      {positive_infinity(), "inf", fmt::format("{}", max64)},
      {negative_infinity(), "-inf", fmt::format("{}", min64)},
      {nan, "nan", fmt::format("{}", min64)},
      {1e300, "1e+300", fmt::format("{}", min64)},
      {-1e300, "-1e+300", fmt::format("{}", min64)},
      {9223372036854775808.0, "9.223372036854776e+18", fmt::format("{}", min64)},
      {-9223372036854775808.0, "-9.223372036854776e+18", fmt::format("{}", min64)},
      {"1", "error: Cannot cast string to rational", "error: Cannot cast string to integer"},
      {Value{}, "error: Cannot cast null to rational", "error: Cannot cast null to integer"},
  };
  auto show = [](const auto& r) {
    return r ? fmt::format("{}", *r) : "error: " + format_cast_error(r.error());
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(c.value.coerce_real()), c.real) << describe(c.value);
    EXPECT_EQ(show(c.value.coerce_integer()), c.integer) << describe(c.value);
  }
}

TEST_F(ValueTest, SizeAndTruth) {
  struct Case {
    Value value;
    std::int64_t size;
    bool truth;
  };
  const std::vector<Case> cases{
      {Value{}, 0, false},
      {0, 1, false},
      {-3, 1, true},
      {nan, 1, true},
      {-0.0, 1, false},
      {"", 1, false},
      {"x", 1, true},
      {false, 1, false},
      {negative_infinity(), 1, true},
      {unbounded(1), -1, true},
      {range(5, 3), 0, false},
      {range(1, 3), 3, true},
      {Value{MultiplicityBounds{min64, 10}}, max64, true},  // more integers than a 64-bit count: saturated
      {array({}), 0, false},
      {array({Value{}}), 1, true},
      {element(a), 1, true},
      {Value{element(a).get_element(), ElementRef{b}}, 2, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.size(), c.size) << describe(c.value);
    EXPECT_EQ(c.value.to_bool(), c.truth) << describe(c.value);
  }
}

TEST_F(ValueTest, AppendFlattened) {
  struct Case {
    Value value;
    std::string expected;  // the vector as an array, or the failure
  };
  const std::vector<Case> cases{
      {Value{}, "array []"},
      {range(1, 3), "array [1, 2, 3]"},
      {range(5, 3), "array []"},
      {unbounded(1), "error: Trying to concat unbounded range"},
      {array({1, array({2})}), "array [1, [2]]"},
      {Value{ElementRef{a}, ElementRef{b}}, "array [" + element_path(a) + ", " + element_path(b) + "]"},
      {"s", "array [\"s\"]"},
      {Value{MultiplicityBounds{0, static_cast<std::int64_t>(max_array_items) + 1}},
       "error: Not enough memory for the array - too large"},
      {Value{MultiplicityBounds{min64, max64}}, "error: Not enough memory for the array - too large"},
  };
  for (const auto& c : cases) {
    Value::Array out;
    auto appended = append_flattened(out, c.value);
    EXPECT_EQ(appended ? describe(Value{out}) : "error: " + std::string{appended.error()}, c.expected);
    if (!appended) EXPECT_TRUE(out.empty());
  }
  // The consuming form moves an array's items out.
  Value::Array out{Value{0}};
  Value items = array({1, 2});
  ASSERT_TRUE(append_flattened(out, std::move(items)));
  EXPECT_EQ(describe(Value{out}), "array [0, 1, 2]");
  EXPECT_TRUE(items.is_null());
  // A range that would take a vector past the limit leaves it as it was.
  Value::Array nearly_full(max_array_items - 1);
  EXPECT_FALSE(append_flattened(nearly_full, range(1, 2)));
  EXPECT_EQ(nearly_full.size(), max_array_items - 1);
  EXPECT_TRUE(append_flattened(nearly_full, 1));
}

TEST_F(ValueTest, Concat) {
  struct Case {
    Value target;
    std::vector<Value> values;
    std::string expected;
  };
  const std::string pa = element_path(a), pb = element_path(b), pc = element_path(c), pd = element_path(d);
  const std::vector<Case> cases{
      {element(a), {element(b), element(c)}, "[element] [" + pa + ", " + pb + ", " + pc + "]"},
      {element(a),
       {element(b), element(c), element(d)},
       "array [" + pa + ", " + pb + ", " + pc + ", " + pd + "]"},
      {element(a), {Value{}, element(b)}, "[element] [" + pa + ", " + pb + "]"},
      {unbounded(1), {}, "range [1..*]"},
      {unbounded(1), {1}, "error: Cannot concatenate to an infinite range"},
      {range(1, 2), {unbounded(3)}, "error: Cannot concatenate infinite ranges"},
      {Value{}, {unbounded(3)}, "range [3..*]"},
      {Value{}, {1, 2}, "array [1, 2]"},
      {5, {Value{}}, "array [5]"},
      {5, {range(5, 4)}, "array [5]"},
      {5, {range(1, 2), array({3, array({4})}), "x"}, "array [5, 1, 2, 3, [4], \"x\"]"},
      {range(1, 2), {element(a)}, "array [1, 2, " + pa + "]"},
      {array({1}), {array({2})}, "array [1, 2]"},
      {1,
       {Value{MultiplicityBounds{0, static_cast<std::int64_t>(max_array_items)}}},
       "error: Not enough memory for the array - too large"},
      {Value{MultiplicityBounds{min64, max64}}, {1}, "error: Not enough memory for the array - too large"},
  };
  for (const auto& c : cases) {
    Value target = c.target;
    auto done = target.concat(c.values);
    EXPECT_EQ(done ? describe(target) : "error: " + std::string{done.error()}, c.expected)
        << describe(c.target);
    if (!done) EXPECT_EQ(describe(target), describe(c.target));
  }
}

TEST_F(ValueTest, ConcatElements) {
  const std::string pa = element_path(a), pb = element_path(b);
  std::vector<ElementRef> none;
  std::vector<ElementRef> one{ElementRef{b}};
  struct Case {
    Value target;
    const std::vector<ElementRef>* refs;
    std::string expected;
  };
  const std::vector<Case> cases{
      {Value{}, &none, "null"},
      {element(a), &none, "element " + pa},
      {array({1}), &none, "array [1]"},
      {5, &none, "array [5]"},
      {Value{}, &one, "element " + pb},
      {element(a), &one, "[element] [" + pa + ", " + pb + "]"},
      {range(1, 2), &one, "array [1, 2, " + pb + "]"},
      {unbounded(1), &none, "error: Trying to concat unbounded range"},
      {Value{MultiplicityBounds{min64, max64}}, &one, "error: Not enough memory for the array - too large"},
  };
  for (const auto& c : cases) {
    Value target = c.target;
    auto done = target.concat_elements(*c.refs);
    EXPECT_EQ(done ? describe(target) : "error: " + std::string{done.error()}, c.expected)
        << describe(c.target);
  }
}

TEST_F(ValueTest, TakeArray) {
  Value items = array({1, 2});
  Value::Array out{Value{9}};
  EXPECT_TRUE(items.take_array(out));
  EXPECT_EQ(describe(Value{out}), "array [1, 2]");
  EXPECT_TRUE(items.is_null());
  Value one = 1;
  EXPECT_FALSE(one.take_array(out));
  EXPECT_EQ(out.size(), 2u);
  EXPECT_TRUE(one.take_array().empty());
}

TEST_F(ValueTest, TextForm) {
  Metaclass& meta = make<Metaclass>();
  struct Case {
    Value value;
    std::string text;
  };
  const std::vector<Case> cases{
      {Value{}, "null"},
      {-12, "-12"},
      {2.0, "2"},
      {1.5, "1.5"},
      {1e20, "1e+20"},
      // A NaN prints without the sign bit that fmt would show.
      {nan, "nan"},
      {-nan, "nan"},
      {true, "true"},
      {positive_infinity(), "inf"},
      {negative_infinity(), "-inf"},
      {"a\"b\\c\nd\te", R"("a\"b\\c\nd\te")"},
      {range(1, 3), "[1..3]"},
      {range(7, 7), "[7]"},
      {range(5, 3), "[5..3]"},
      {Value{MultiplicityBounds{5, 5}}, "[5..4]"},
      {unbounded(2), "[2..*]"},
      {array({1, "a"}), R"([1, "a"])"},
      {array({}), "[]"},
      {array({array({1, 2}), array({})}), "[[1, 2], []]"},
      {element(a), element_path(a)},
      {Value{BoundMetaclass{ElementRef{a}, NodeRef<const Type>{meta}}},
       "<Metaclass of " + element_path(a) + ">"},
      {Value{ElementRef{a}, ElementRef{b}}, "[" + element_path(a) + ", " + element_path(b) + "]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_value(c.value), c.text);
    EXPECT_EQ(fmt::format("{}", c.value), c.text);
  }
  EXPECT_EQ(fmt::format("{:>8}|{}", ValueKind::integer, ValueKind(11)), " integer|unknown");
  // Item sequences take fmt's range specifications: "n" drops the brackets.
  EXPECT_EQ(fmt::format("{:n}", array({1, "a"}).get_array()), R"(1, "a")");
  EXPECT_EQ(fmt::format("{}", array({1, 2.5}).get_array()), "[1, 2.5]");
}

// Type tests against a small library: ScalarValues::Integer and a type above it, a feature typed by a
// classifier, and a bound metaclass.
class TypeTestTest : public sysml::testing::ModelTest {
 protected:
  stdlib::testing::Library library{{"memory://library.sysml"}};
  Classifier& data_value = library.add({"Base", "DataValue"}, Types::Classifier).cast<Classifier>();
  Classifier& integer = library.add({"ScalarValues", "Integer"}, Types::Classifier).cast<Classifier>();
  Classifier& string = library.add({"ScalarValues", "String"}, Types::Classifier).cast<Classifier>();
  Classifier& vehicle = library.add({"Model", "Vehicle"}, Types::Classifier).cast<Classifier>();
  Classifier& car = library.add({"Model", "Car"}, Types::Classifier).cast<Classifier>();
  Feature& wheel = library.add({"Model", "Car", "wheel"}, Types::Feature).cast<Feature>();
  Feature& spare = library.add({"Model", "Car", "spare"}, Types::Feature).cast<Feature>();
  Metaclass& part_usage = library.add({"Meta", "PartUsage"}, Types::Metaclass).cast<Metaclass>();

  void SetUp() override {
    ModelTest::SetUp();
    sysml::testing::relate(integer, data_value, Types::Subclassification);
    sysml::testing::relate(car, vehicle, Types::Subclassification);
    sysml::testing::relate(wheel, car, Types::FeatureTyping);
    sysml::testing::relate(spare, wheel, Types::Subsetting);
  }
};

TEST_F(TypeTestTest, ByCachedTypeByNameAndByModel) {
  stdlib::Cached empty;
  stdlib::Cached cached{library};
  ASSERT_TRUE(cached.integer());
  Value bound{BoundMetaclass{ElementRef{wheel}, NodeRef<const Type>{part_usage}}};
  struct Case {
    const stdlib::Cached* library;
    Value value;
    const Type* type;
    bool istype;
    bool hastype;
  };
  const std::vector<Case> cases{
      // Without the cache the scalar type is matched by its qualified name only.
      {&empty, 5, &integer, true, true},
      {&empty, range(1, 3), &integer, true, true},
      {&empty, 5, &data_value, false, false},
      {&empty, "s", &string, true, true},
      {&empty, 5.0, &integer, false, false},
      {&cached, 5, &integer, true, true},
      {&cached, 5, &data_value, true, false},
      {&cached, "s", &integer, false, false},
      {&cached, Value{ElementRef{wheel}}, &car, true, true},
      {&cached, Value{ElementRef{wheel}}, &vehicle, true, false},
      {&cached, Value{ElementRef{wheel}}, &wheel, true, true},
      {&cached, Value{ElementRef{spare}}, &car, true, true},  // typed through its subsetting
      {&cached, Value{ElementRef{car}}, &car, false, false},  // a classifier element is no instance
      {&cached, bound, &part_usage, true, true},
      {&cached, Value{}, &integer, false, false},
      {&cached, array({5}), &integer, false, false},
      {&cached, Value{ElementRef{wheel}, ElementRef{spare}}, &car, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value_istype(*c.library, c.value, *c.type), c.istype)
        << describe(c.value) << " " << element_path(*c.type);
    EXPECT_EQ(value_hastype(*c.library, c.value, *c.type), c.hastype)
        << describe(c.value) << " " << element_path(*c.type);
  }
}

}  // namespace
}  // namespace norvex::sysml::vm

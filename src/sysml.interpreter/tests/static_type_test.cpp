#include "sysml.interpreter/static_type.hpp"

#include <gtest/gtest.h>

#include "sysml.interpreter/tests/interpreter_fixture.hpp"
#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml::vm {
namespace {

using namespace testing;
using C = MultiplicityClass;
using S = StaticKind;

class StaticTypeTest : public sysml::testing::DocumentTest {
 protected:
  Classifier& vehicle = make<Classifier>();
  Classifier& car = make<Classifier>();
  Feature& wheel = make<Feature>();
  Feature& untyped = make<Feature>();
  Metaclass& meta = make<Metaclass>();

  void SetUp() override {
    DocumentTest::SetUp();
    sysml::testing::relate(car, vehicle, Types::Subclassification);
    sysml::testing::relate(wheel, car, Types::FeatureTyping);
  }
};

TEST_F(StaticTypeTest, OfValues) {
  struct Case {
    Value value;
    StaticType type;
  };
  const std::vector<Case> cases{
      {Value{}, {S::null, C::optional}},
      {5, {S::integer, C::one}},
      {range(1, 3), {S::integer, C::one}},
      {2.5, {S::rational, C::one}},
      {true, {S::boolean, C::one}},
      {positive_infinity(), {S::infinity, C::one}},
      {"s", {S::string, C::one}},
      {array({1.5, 2}), {S::rational, C::one}},
      {array({}), {S::element, C::any}},
      {array({array({1})}), {S::element, C::any}},
      {Value{ElementRef{wheel}}, {S::element, C::any, &car}},
      {Value{ElementRef{untyped}}, {S::element, C::any}},
      {Value{ElementRef{vehicle}}, {S::element, C::any, &vehicle}},
      {Value{BoundMetaclass{ElementRef{wheel}, NodeRef<const Type>{meta}}}, {S::element, C::any, &meta}},
      {Value{ElementRef{wheel}, ElementRef{vehicle}}, {S::element, C::any, &car}},
  };
  for (const auto& c : cases) EXPECT_EQ(static_type_of_value(c.value), c.type) << describe(c.value);
  EXPECT_EQ(type_element_of(*doc->root()), nullptr);

  EXPECT_EQ(static_type_for_display(Value{}).multiplicity, C::optional);
  EXPECT_EQ(static_type_for_display(5).multiplicity, C::one);
  EXPECT_EQ(static_type_for_display(range(1, 3)).multiplicity, C::at_least_two);
  EXPECT_EQ(format_static_type(static_type_for_display(array({1, 2}))), "integer[]");
}

TEST(StaticTypeText, PrintedForms) {
  const std::pair<StaticType, std::string> cases[] = {
      {{S::integer, C::one}, "integer"},
      {{S::rational, C::optional}, "rational?"},
      {{S::null, C::optional}, "null"},
      {{S::string, C::any}, "[string...]"},
      {{S::element, C::at_least_one}, "[element, ...]"},
      {{S::integer, C::at_least_two}, "integer[]"},
      {{StaticKind(7), C::one}, "unknown"},
      {{S::boolean, C::one}, "bool"},
  };
  for (const auto& [type, text] : cases) {
    EXPECT_EQ(format_static_type(type), text);
    EXPECT_EQ(fmt::format("{}", type), text);
  }
}

TEST_F(StaticTypeTest, Compatibility) {
  using enum Compatibility;
  struct Case {
    StaticType actual;
    StaticType expected;
    Compatibility result;
  };
  const std::vector<Case> cases{
      {{S::integer, C::one}, {S::rational, C::one}, always},
      {{S::infinity, C::one}, {S::integer, C::one}, always},
      {{S::string, C::one}, {S::integer, C::one}, never},
      {{S::string, C::one}, {S::boolean, C::one}, always},
      {{S::element, C::any}, {S::boolean, C::one}, maybe},
      {{S::integer, C::optional}, {S::integer, C::one}, maybe},
      {{S::integer, C::at_least_two}, {S::integer, C::one}, never},
      {{S::integer, C::optional}, {S::integer, C::at_least_two}, never},
      {{S::integer, C::one}, {S::integer, C::at_least_two}, never},
      {{S::integer, C::at_least_one}, {S::integer, C::at_least_two}, maybe},
      {{S::integer, C::at_least_two}, {S::integer, C::any}, always},
      {{S::element, C::any, &car}, {S::element, C::any, &vehicle}, always},
      {{S::element, C::any, &vehicle}, {S::element, C::any, &car}, never},
      {{S::element, C::optional, &car}, {S::element, C::one, &car}, maybe},
      // Without a type element on both sides, the kinds decide.
      {{S::element, C::any}, {S::element, C::any, &car}, always},
      {{S::integer, C::one}, {S::element, C::any, &car}, never},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_compatible(c.actual, c.expected), c.result)
        << format_static_type(c.actual) << " as " << format_static_type(c.expected);
  EXPECT_EQ(is_compatible({S::integer, C::one}, BuiltinType{S::rational, C::one, true, nullptr}), always);
}

}  // namespace
}  // namespace norvex::sysml::vm

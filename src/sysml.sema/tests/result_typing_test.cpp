// Result typing and evaluability of expressions analysed against the standard library, the rules one at
// a time (numeric classes, argument inference, listed supertypes, library-function rules), the features
// typed by their values, the missing post transformation, and the stored typing across resets.
#include "sysml.sema/result_typing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sysml.interpreter/value.hpp"
#include "sysml.model/types/model_level_evaluable.hpp"
#include "sysml.sema/post_transform.hpp"
#include "sysml.sema/tests/sema_fixture.hpp"

namespace norvex::sysml::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// "Type::path", "guard Type::path" or "none".
std::string describe(ResultTyping typing) {
  if (typing.type == nullptr) return "none";
  return fmt::format("{}{}", typing.guard ? "guard " : "", element_path(*typing.type));
}

Expression* value_of(Element* element) {
  auto* feature = element != nullptr ? element->try_cast<Feature>() : nullptr;
  Element* value = feature != nullptr ? feature->feature_value_expression() : nullptr;
  return value != nullptr ? value->try_cast<Expression>() : nullptr;
}

// The analysed expression holds the typing and the flag of its post transformation.
void expect_stored(const Expression* expression, std::string_view type, bool evaluable) {
  ASSERT_NE(expression, nullptr);
  EXPECT_EQ(expression->sema_state(), SemaState::cached);
  EXPECT_EQ(describe(expression->cached_result_type()), type);
  EXPECT_EQ(expression->is_model_level_evaluable(), evaluable);
}

struct ExpressionCase {
  const char* name;
  // Declarations of the package before the feature `x`.
  const char* declarations;
  const char* expression;
  const char* type;
  bool evaluable;
};

class ExpressionTyping : public SemaTest, public ::testing::WithParamInterface<ExpressionCase> {};

TEST_P(ExpressionTyping, StoresTheResultTypeAndEvaluability) {
  const ExpressionCase& c = GetParam();
  auto& document = add("file:///t.sysml",
                       fmt::format("package P {{ {} attribute x = {}; }}", c.declarations, c.expression));
  EXPECT_THAT(analyse(), IsEmpty());
  expect_stored(value_of(find(document, "P::x")), c.type, c.evaluable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionTyping,
    ::testing::Values(
        ExpressionCase{"ZeroIsNatural", "", "0", "ScalarValues::Natural", true},
        ExpressionCase{"FiveIsPositive", "", "5", "ScalarValues::Positive", true},
        ExpressionCase{"Rational", "", "1.5", "ScalarValues::Rational", true},
        ExpressionCase{"String", "", "\"a\"", "ScalarValues::String", true},
        ExpressionCase{"Boolean", "", "true", "ScalarValues::Boolean", true},
        ExpressionCase{"Infinity", "", "*", "ScalarValues::Positive", true},
        ExpressionCase{"NullHasNoType", "", "null", "none", true},
        ExpressionCase{"PositivePlusPositive", "", "1 + 2", "ScalarValues::Positive", true},
        ExpressionCase{"NaturalPlusNatural", "", "0 + 0", "ScalarValues::Natural", true},
        ExpressionCase{"Difference", "", "1 - 2", "ScalarValues::Integer", true},
        ExpressionCase{"ProductWithZero", "", "2 * 0", "ScalarValues::Natural", true},
        ExpressionCase{"Quotient", "", "4 / 2", "ScalarValues::Natural", true},
        ExpressionCase{"Power", "", "2 ** 3", "ScalarValues::Positive", true},
        ExpressionCase{"UnaryMinus", "", "-1", "ScalarValues::Integer", true},
        ExpressionCase{"UnaryPlus", "", "+1", "ScalarValues::Positive", true},
        ExpressionCase{"RealTimesPositive", "attribute r : ScalarValues::Real;", "r * 2",
                       "ScalarValues::Real", true},
        ExpressionCase{"StringConcatenation", "", "\"a\" + \"b\"", "ScalarValues::String", true},
        ExpressionCase{"StringPlusInteger", "", "\"a\" + 1", "none", true},
        ExpressionCase{"BooleanPlusInteger", "", "true + 1", "none", true},
        ExpressionCase{"PositiveRange", "", "1..5", "ScalarValues::Positive", true},
        ExpressionCase{"NaturalRange", "", "0..5", "ScalarValues::Natural", true},
        ExpressionCase{"Comparison", "attribute a : ScalarValues::String;", "a < 2", "ScalarValues::Boolean",
                       true},
        ExpressionCase{"ConditionalTakesThen", "", "if true ? 1 else \"a\"", "ScalarValues::Positive", true},
        ExpressionCase{"ConditionalWithNullThen", "", "if true ? null else \"a\"", "ScalarValues::String",
                       true},
        ExpressionCase{"ClassificationIsAGuard", "", "1 istype ScalarValues::Real",
                       "guard ScalarValues::Real", true},
        ExpressionCase{"SelectionByClassification", "private import ControlFunctions::*;",
                       "(1, 2.5)->select { in v; v istype ScalarValues::Real }", "ScalarValues::Real", false},
        ExpressionCase{"Quantity", "", "1 [SI::m]", "Quantities::TensorQuantityValue", false},
        ExpressionCase{"LibrarySum", "", "NumericalFunctions::sum((1, 2))", "ScalarValues::Positive", true},
        ExpressionCase{"LibraryAbs", "", "NumericalFunctions::abs(-1)", "ScalarValues::Natural", true},
        ExpressionCase{"ReduceWithLibraryPlus", "private import ControlFunctions::*;",
                       "(1, 2)->reduce NumericalFunctions::'+'", "ScalarValues::Positive", false},
        ExpressionCase{"UserFunctionNamedSum", "calc def sum { in v; return r : ScalarValues::String; }",
                       "sum(1)", "P::sum::r", false},
        ExpressionCase{"LibraryOperatorFunctionOverLiterals", "", "DataFunctions::'*'(2, 3)",
                       "ScalarValues::Positive", true},
        ExpressionCase{"UserFunctionNamedLikeAnOperator",
                       "calc def '+' { in a; in b; return r : ScalarValues::Integer; }", "P::'+'(1, 2)",
                       "P::'+'::r", false},
        ExpressionCase{"CalculationWithAResultExpression", "calc def C { 4 }", "C()",
                       "ScalarValues::Positive", false},
        ExpressionCase{"ReferenceToFreeFeature", "attribute y;", "y", "P::y", true},
        ExpressionCase{"ReferenceToSelf", "", "Base::Anything::self", "Base::Anything::self", true},
        ExpressionCase{"Index", "", "(1, 2)#(1)", "ScalarValues::Positive", true},
        ExpressionCase{"SelectOperator", "", "(1, 2).?{ in v; true }", "ScalarValues::Positive", true},
        ExpressionCase{"Equality", "", "1 == 2", "ScalarValues::Boolean", true},
        ExpressionCase{"Negation", "", "not true", "ScalarValues::Boolean", true},
        ExpressionCase{"NullCoalescingTakesTheOtherSide", "", "null ?? 2", "ScalarValues::Positive", true},
        ExpressionCase{"QuantityInSeconds", "", "30 [SI::s]", "Quantities::TensorQuantityValue", false},
        // The library's "all" and "~" are never evaluable, whatever their arguments.
        ExpressionCase{"LibraryAll", "", "BaseFunctions::'all'(ScalarValues::Real)",
                       "BaseFunctions::all::result", false},
        ExpressionCase{"LibraryConjugation", "", "DataFunctions::'~'(1)", "DataFunctions::'~'::result",
                       false},
        ExpressionCase{"ReferenceToAMetadataFeature", "metadata def M { attribute a = 1; }", "M::a",
                       "P::M::a", true},
        ExpressionCase{"ChainThroughAFreeFeature", "part def E { attribute w = 1; } part e : E;", "e.w",
                       "P::E::w", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct DeclaredExpressionCase {
  const char* name;
  // A KerML declaration of the expression `e`, beside the function `F`.
  const char* declaration;
  const char* type;
  bool evaluable;
};

class DeclaredExpressions : public SemaTest, public ::testing::WithParamInterface<DeclaredExpressionCase> {};

// A declared expression is evaluable when its supertypes are all implied and its parameters are plain
// inputs (or its result) without values or features of their own, and its result expression is.
TEST_P(DeclaredExpressions, AreEvaluableOnlyWithPlainInputs) {
  const DeclaredExpressionCase& c = GetParam();
  auto& document = add("file:///e.kerml", fmt::format("package P {{ function F; {} }}", c.declaration));
  EXPECT_THAT(analyse(), IsEmpty());
  Element* declared = find(document, "P::e");
  expect_stored(declared != nullptr ? declared->try_cast<Expression>() : nullptr, c.type, c.evaluable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeclaredExpressions,
    ::testing::Values(
        DeclaredExpressionCase{"Empty", "expr e;", "Performances::Evaluation::result", true},
        DeclaredExpressionCase{"InputAndResult", "expr e { in x; 1 }", "ScalarValues::Positive", true},
        DeclaredExpressionCase{"InputWithADefault", "expr e { in x = 1; 1 }", "ScalarValues::Positive",
                               false},
        DeclaredExpressionCase{"FeatureWithoutDirection", "expr e { feature y; 1 }", "ScalarValues::Positive",
                               false},
        DeclaredExpressionCase{"InputOwningAFeature", "expr e { in x { feature z; } 1 }",
                               "ScalarValues::Positive", false},
        DeclaredExpressionCase{"ExplicitTyping", "expr e : F;", "Performances::Evaluation::result", false},
        DeclaredExpressionCase{"ResultParameter", "expr e { return r : ScalarValues::String; }", "P::e::r",
                               true},
        DeclaredExpressionCase{"UnevaluableResultExpression", "expr e { 30 [SI::s] }",
                               "Quantities::TensorQuantityValue", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SemaTest, AReferenceToAFeatureOfATypeIsNotEvaluableUnlessItIsSelf) {
  auto& document = add("file:///t.sysml",
                       "package P { part def D { attribute w; attribute v = w; attribute s = self; "
                       "attribute t :> self; attribute u = t; } }");
  EXPECT_THAT(analyse(), IsEmpty());
  Expression* v = value_of(find(document, "P::D::v"));
  Expression* s = value_of(find(document, "P::D::s"));
  Expression* u = value_of(find(document, "P::D::u"));
  ASSERT_TRUE(v != nullptr && s != nullptr && u != nullptr);
  EXPECT_FALSE(v->is_model_level_evaluable());
  EXPECT_EQ(describe(v->cached_result_type()), "P::D::w");
  EXPECT_TRUE(s->is_model_level_evaluable());
  EXPECT_TRUE(u->is_model_level_evaluable());
}

TEST_F(SemaTest, FeaturesAreTypedByTheResultOfTheirValues) {
  auto& document = add("file:///t.sysml",
                       "package P { attribute y; attribute b = 1 < 2; attribute r = y; attribute n : "
                       "ScalarValues::Real = 1; }");
  EXPECT_THAT(analyse(), IsEmpty());
  EXPECT_THAT(implied_supertypes(find(document, "P::b")), Contains("FeatureTyping ScalarValues::Boolean"));
  EXPECT_THAT(implied_supertypes(find(document, "P::r")), Contains("Specialization P::y"));
  // A declared type comes first: the value does not type the feature.
  EXPECT_THAT(implied_supertypes(find(document, "P::n")),
              ::testing::Not(Contains("FeatureTyping ScalarValues::Positive")));
}

TEST_F(SemaTest, OperatorExpressionsInstantiateTheLibraryFunctionOfTheirOperator) {
  auto& document = add("file:///t.sysml", "package P { attribute x = 1 + 2; }");
  EXPECT_THAT(analyse(), IsEmpty());
  auto* op = value_of(find(document, "P::x"))->try_cast<OperatorExpression>();
  ASSERT_NE(op, nullptr);
  ASSERT_NE(op->stored_instantiated_type(), nullptr);
  EXPECT_EQ(element_path(*op->stored_instantiated_type()), "DataFunctions::'+'");
}

TEST_F(SemaTest, ChainsThroughTypedValuesResolve) {
  // `p.q.w` needs the typing of `p.q` before `w` is looked up.
  add("file:///t.sysml",
      "package P { part def E { attribute w; } part def D { part q : E; } part p : D; attribute x = p.q.w; "
      "attribute y = (p.q).w; }");
  EXPECT_THAT(analyse(), IsEmpty());
}

TEST_F(SemaTest, NamedConstructorArgumentsAreFoundInTheInstantiatedType) {
  auto& document =
      add("file:///t.sysml",
          "package P { attribute def L { attribute p; } attribute x = new L(p = 1); "
          "enum def E :> L { e1 = new L(p = 2); } calc def C { in a; return r = new L(p = a); } }");
  EXPECT_THAT(analyse(), IsEmpty());
  auto* constructor = value_of(find(document, "P::x"))->try_cast<InstantiationExpression>();
  ASSERT_NE(constructor, nullptr);
  EXPECT_EQ(describe(constructor->cached_result_type()), "P::L");
}

TEST_F(SemaTest, AStaleStoredTypingIsNotReadBeforeThePostTransformationRuns) {
  auto& document = add("file:///t.sysml", "package P { attribute x = 1 + 2; }");
  EXPECT_THAT(analyse(), IsEmpty());
  Expression* value = value_of(find(document, "P::x"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(describe(sema::result_typing_of(*value)), "ScalarValues::Positive");
  value->set_sema_state(SemaState::resolved);
  // Read from the model alone: the result parameter inherited from the first supertype that has one.
  EXPECT_EQ(describe(sema::result_typing_of(*value)), "Performances::Evaluation::result");
}

TEST_F(SemaTest, ResetGivesBackTheReferenceThatTheStoredTypingHeldOnTheLibrary) {
  auto& document = add("file:///t.sysml", "package P { attribute x = \"a\"; }");
  const BasicDocument* scalars = library().cache->string()->document();
  const auto before = scalars->use_count();
  EXPECT_THAT(analyse(), IsEmpty());
  Expression* value = value_of(find(document, "P::x"));
  ASSERT_NE(value, nullptr);
  EXPECT_GT(scalars->use_count(), before);
  sema::invalidate_document(document, [](Relationship&, const UnexpectedDifferentReference&) {});
  EXPECT_FALSE(value->cached_result_type());
  EXPECT_EQ(scalars->use_count(), before);
  EXPECT_THAT(analyse(), IsEmpty());
  EXPECT_EQ(describe(value->cached_result_type()), "ScalarValues::String");
}

TEST_F(SemaTest, AMetaclassWithoutAPostTransformationIsReportedAndNullPassesUnchanged) {
  auto& document = add("file:///t.kerml", "package P { classifier C; feature x = null; }");
  EXPECT_THAT(analyse(), IsEmpty());
  SemaDiagnostics diagnostics;
  sema::SemaContext context;
  context.cache = cache.get();
  context.reporter = diagnostics.reporter();
  context.document_index = 0;
  Element* classifier = find(document, "P::C");
  ASSERT_NE(classifier, nullptr);
  sema::post_transform(*classifier, context);
  EXPECT_THAT(diagnostics.lines,
              ElementsAre("0:1:13 internal-error: Element Classifier has no post transformation defined."));
  Expression* null = value_of(find(document, "P::x"));
  ASSERT_NE(null, nullptr);
  sema::post_transform(*null, context);
  EXPECT_TRUE(null->is_model_level_evaluable());
  EXPECT_FALSE(null->cached_result_type());
}

TEST_F(SemaTest, ArgumentInferenceSkipsNullArgumentsWithinItsRange) {
  auto& document = add("file:///t.sysml", "package P { attribute x = (null, 1); }");
  EXPECT_THAT(analyse(), IsEmpty());
  auto* comma = value_of(find(document, "P::x"))->try_cast<InstantiationExpression>();
  ASSERT_NE(comma, nullptr);
  EXPECT_EQ(describe(sema::infer_from_argument(*comma, 0, 0, sema::TransparentRef::off)), "none");
  EXPECT_EQ(describe(sema::infer_from_argument(*comma, 0, 1, sema::TransparentRef::off)),
            "ScalarValues::Positive");
  EXPECT_EQ(sema::arguments_of(*comma).count, 2u);
}

TEST_F(SemaTest, ListedSupertypesFindTheMostSpecificPosition) {
  const auto& lib = *library().cache;
  const Type* integer = lib.integer().get();
  const Type* natural = lib.natural().get();
  const Type* positive = lib.positive().get();
  const Type* real = lib.real().get();
  const Type* list[] = {real, integer, lib.string().get(), natural};
  // Its own position wins over a higher supertype.
  EXPECT_EQ(sema::find_listed_supertype(*integer, list), 1u);
  // Positive specializes Natural (3) and Integer (1): the higher.
  EXPECT_EQ(sema::find_listed_supertype(*positive, list), 3u);
  EXPECT_EQ(sema::find_listed_supertype(*lib.boolean().get(), list), std::nullopt);
}

TEST(NumericRule, ChoosesTheClassOfTheResult) {
  using sema::numeric_result_class;
  constexpr std::uint8_t boolean = 1, string = 2, real = 6, rational = 7, integer = 8, natural = 9,
                         positive = 10, tensor = 11;
  EXPECT_EQ(numeric_result_class(Operator::Plus, 0, {}, {}), std::nullopt);
  EXPECT_EQ(numeric_result_class(Operator::Minus, 1, positive, {}), integer);
  EXPECT_EQ(numeric_result_class(Operator::Minus, 1, string, {}), std::nullopt);
  EXPECT_EQ(numeric_result_class(Operator::Multiply, 1, positive, {}), std::nullopt);
  EXPECT_EQ(numeric_result_class(Operator::Plus, 1, tensor, {}), tensor);
  EXPECT_EQ(numeric_result_class(Operator::Plus, 2, natural, positive), positive);
  EXPECT_EQ(numeric_result_class(Operator::Plus, 2, real, positive), real);
  EXPECT_EQ(numeric_result_class(Operator::Plus, 2, boolean, positive), std::nullopt);
  EXPECT_EQ(numeric_result_class(Operator::Plus, 2, tensor, boolean), tensor);
  EXPECT_EQ(numeric_result_class(Operator::Multiply, 2, positive, natural), natural);
  EXPECT_EQ(numeric_result_class(Operator::Divide, 2, integer, positive), integer);
  EXPECT_EQ(numeric_result_class(Operator::Modulo, 2, real, positive), real);
  EXPECT_EQ(numeric_result_class(Operator::ExponentStar, 2, rational, integer), rational);
  EXPECT_EQ(numeric_result_class(Operator::ExponentCaret, 2, rational, real), real);
  EXPECT_EQ(numeric_result_class(Operator::ExponentStar, 2, integer, natural), rational);
  EXPECT_EQ(numeric_result_class(Operator::Plus, 2, positive, std::nullopt), std::nullopt);
}

TEST(LibraryFunctionRules, MapTheNamesOfTheTable) {
  const auto* select = sema::library_function_rule("select");
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(*select, (sema::LibraryFunctionRule{38, 0, 4, 5}));
  EXPECT_EQ(sema::library_function_rule("selectOne"), sema::library_function_rule("selectOne"));
  EXPECT_EQ(*sema::library_function_rule("selectOne"), *select);
  EXPECT_EQ(*sema::library_function_rule("array#"), (sema::LibraryFunctionRule{0, 0, 0, 1}));
  EXPECT_EQ(sema::library_function_rule("size"), nullptr);
  EXPECT_THAT(sema::library_package_group(17), ElementsAre("Interfaces"));
  EXPECT_THAT(sema::per_package_group(1), ElementsAre("CollectionFunctions", "SequenceFunctions"));
  EXPECT_TRUE(sema::library_package_group(18).empty());
}

TEST(ValueVectors, AreEmptiedWithTheirNestedArrays) {
  std::vector<vm::Value> values;
  values.emplace_back("one");
  values.emplace_back(vm::Value::Array{vm::Value("two"), vm::Value("three")});
  sema::destroy_value_vector(values);
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(values.capacity(), 0u);
  // A deep nesting goes without recursion.
  vm::Value deep("leaf");
  for (int i = 0; i < 100000; ++i) {
    vm::Value::Array level;
    level.push_back(std::move(deep));
    deep = vm::Value(std::move(level));
  }
  std::vector<vm::Value> nested;
  nested.push_back(std::move(deep));
  sema::destroy_value_vector(nested);
  EXPECT_TRUE(nested.empty());
}

}  // namespace
}  // namespace norvex::sysml::testing

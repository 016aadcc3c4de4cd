// Feature access and invocations in models built from text and linked against the standard library:
// which feature provides a value (redefinitions in the innermost scope, `feature` order, outward
// deferral), the access rules for self, annotated elements, reflection and built-in values, feature
// chains, and calls of built-in and user-defined functions, library operators and constructors.

#include "sysml.interpreter/feature_access.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sysml.interpreter/byte_codegen.hpp"
#include "sysml.interpreter/classification.hpp"
#include "sysml.interpreter/compiler.hpp"
#include "sysml.interpreter/library_sweep.hpp"
#include "sysml.interpreter/machine.hpp"
#include "sysml.interpreter/property_tables.hpp"
#include "sysml.interpreter/tests/expression_fixture.hpp"
#include "sysml.interpreter/tests/linked_library_fixture.hpp"
#include "sysml.model/element_paths.hpp"

namespace norvex::sysml::vm {
namespace {

constexpr std::string_view model_text = R"(package M {
  private import ScalarValues::*;
  part def P {
    attribute a = 1;
    attribute b = a + 1;
  }
  part def Q :> P {
    attribute a :>> P::a = 10;
  }
  part p : P { attribute a :>> P::a = 5; }
  part q : Q;
  part r : P { attribute extra = 3; attribute a :>> P::a = 7; attribute c = extra + 1; }
  part def Deep { attribute f = 1; }
  part def Deep2 :> Deep {
    attribute early = 0;
    attribute g :>> f = 2;
  }
  part def Deeper :> Deep2 { attribute h :>> g = 3; }
  part def K { attribute k1 = 1; attribute k2 :>> K::k1 = 2; }
  part def Typed { attribute t : Integer = 4; attribute s : P; }
  metadata def Safety;
  part annotated { @Safety; }
  part plain;
  calc def Twice { in x : Integer; x * 2 }
  calc def Both { in x : Integer; return r : Integer = 100; x + 1 }
  calc def OnlyReturn { in x : Integer; return r : Integer = x + 5; }
  calc def Nothing { in x : Integer; }
  calc twiceUsage { in x : Integer; }
}
)";

class FeatureAccessTest : public LinkedLibraryTest {
 protected:
  void SetUp() override { build(model_text); }

  const Feature& feature(std::string_view path) {
    const Element* element = find(path);
    EXPECT_NE(element, nullptr) << path;
    return element->cast<Feature>();
  }
  const Type& type(std::string_view path) {
    const Element* element = find(path);
    EXPECT_NE(element, nullptr) << path;
    return element->cast<Type>();
  }

  // The value of a feature of the package, evaluated as semantic analysis evaluates it.
  std::string value_of(std::string_view name) {
    return testing::outcome(compiler->evaluate_feature_to_report(feature(name), {.stdlib = cache.get()}));
  }

  std::unique_ptr<Compiler> compiler = Compiler::create();
};

TEST_F(FeatureAccessTest, TheFeatureThatProvidesAValue) {
  const Feature& a = feature("P::a");
  struct Case {
    std::string_view feature;
    std::string_view scope;
    bool keep_looking;
    std::string_view expected;
  };
  const std::vector<Case> cases{
      // Nothing redefines a in P: P's own a.
      {"P::a", "P", false, "P::a"},
      // The innermost redefinition wins.
      {"P::a", "Q", false, "Q::a"},
      {"P::a", "p", false, "p::a"},
      // Inherited through Q.
      {"P::a", "q", false, "Q::a"},
      // A redefinition two steps away is found.
      {"Deep::f", "Deeper", false, "Deeper::h"},
      {"Deep::f", "Deep2", false, "Deep2::g"},
      // Without keep_looking k1 itself (met first) ends the search; with it the redefining k2 wins.
      {"K::k1", "K", false, "K::k1"},
      {"K::k1", "K", true, "K::k2"},
      // Typing or subsetting is no redefinition.
      {"P::a", "Typed", false, "P::a"},
  };
  for (const auto& c : cases) {
    const Feature& found = find_feature_in_type(feature(c.feature), &type(c.scope), c.keep_looking);
    EXPECT_EQ(element_path(found), std::string("M::") + std::string(c.expected))
        << c.feature << " in " << c.scope;
  }
  // A null scope, or a scope that is no type, gives the feature itself.
  EXPECT_EQ(&find_feature_in_type(a, nullptr, false), &a);
}

TEST_F(FeatureAccessTest, MemberFeaturesAndAnnotatedElements) {
  const Feature& a = feature("P::a");
  auto describe_result = [](const std::expected<Value, Error>& result) {
    return result ? testing::describe(*result)
                  : fmt::format("error {}: {}", result.error().code, result.error().message);
  };
  EXPECT_EQ(describe_result(member_features(Value{}, a, false)), "null");
  EXPECT_EQ(describe_result(member_features(Value{1}, a, false)),
            "error type: Built-in data types have no member features");
  EXPECT_EQ(describe_result(member_features(Value{ElementRef{type("p")}, ElementRef{type("q")}}, a, false)),
            "[element] [M::p::a, M::Q::a]");
  Value::Array nested{Value{ElementRef{type("p")}}, Value{Value::Array{Value{1}, Value{2}}}};
  EXPECT_EQ(describe_result(member_features(Value{std::move(nested)}, a, false)),
            "error type: Nested arrays are not supported");
  EXPECT_EQ(describe_result(annotated_elements(*cache, Value{1})),
            "error type: Cannot get annotated elements of non-metadata value.");
}

TEST_F(FeatureAccessTest, ValuesSeenFromObjects) {
  // b = a + 1 evaluated in a scope: the scope's own a counts, evaluated with the scope as self.
  struct Case {
    std::string_view feature;
    std::string_view scope;
    std::string_view expected;
  };
  const std::vector<Case> cases{
      {"P::b", "P", "integer 2"},
      {"P::b", "p", "integer 6"},
      {"P::b", "q", "integer 11"},
      {"P::b", "Q", "integer 11"},
      {"P::b", "r", "integer 8"},
      {"r::c", "r", "integer 4"},
      {"P::a", "p", "integer 5"},
      {"Deep::f", "Deeper", "integer 3"},
      {"Typed::s", "Typed", "element M::Typed::s"},
  };
  for (const auto& c : cases) {
    auto result = compiler->evaluate_feature_to_report(feature(c.feature),
                                                       {.scope = &type(c.scope), .stdlib = cache.get()});
    EXPECT_EQ(testing::outcome(result), c.expected) << c.feature << " in " << c.scope;
  }
}

}  // namespace
}  // namespace norvex::sysml::vm

namespace norvex::sysml::vm {
namespace {

constexpr std::string_view calls_text = R"(package C {
  private import ScalarValues::*;
  part def P { attribute a = 1; attribute me = Base::Anything::self; }
  part p : P;
  calc def Five { 5 }
  calc def Both { return r : Integer = 100; 42 }
  calc def Ret { return r : Integer = 7; }
  calc def Nothing { in x : Integer; }
  calc usageWithoutBody;
  metadata def Safety;
  part annotated { @Safety; }
  part plain;
  attribute size3 = SequenceFunctions::size((1, 2, 3));
  attribute tooFewRat = RationalFunctions::rat(1);
  attribute tooFewSqrt = RealFunctions::sqrt();
  attribute tooMany = SequenceFunctions::includingAt(1, 2, 3, 4);
  attribute plus = ScalarFunctions::'+'(1, 2);
  attribute five = Five();
  attribute both = Both();
  attribute ret = Ret();
  attribute nothing = Nothing(1);
  attribute usage = usageWithoutBody();
  attribute circle = TrigFunctions::pi;
  attribute pSelf = p.me;
  attribute made = new P();
  part boundary {
    part bounder subsets Base::Anything::self;
    part inner { attribute who = bounder; attribute mine = Base::Anything::self; }
  }
}
)";

class InvocationTest : public LinkedLibraryTest {
 protected:
  void SetUp() override { build(calls_text, &link_lines); }

  std::string value_of(std::string_view name, CompileOptions options = {}) {
    const Element* element = find(name);
    EXPECT_NE(element, nullptr) << name;
    if (element == nullptr) return "missing";
    options.stdlib = cache.get();
    const Expression* value = value_expression(element->cast<Feature>());
    return testing::outcome(compiler->evaluate_to_report(*value, options));
  }

  std::vector<std::string> link_lines;
  std::unique_ptr<Compiler> compiler = Compiler::create();
};

TEST_F(InvocationTest, CallsOfBuiltInAndUserDefinedFunctions) {
  struct Case {
    std::string_view name;
    std::string_view expected;
  };
  const std::vector<Case> cases{
      {"size3", "integer 3"},
      {"tooFewRat", "no value | error type-error: Too few arguments for rat, expected 2 but got 1"},
      {"tooFewSqrt", "no value | error type-error: Too few arguments for sqrt, expected 1 but got 0"},
      {"tooMany",
       "no value | error type-error: Too many arguments for includingAt, expected [1..3] but got 4"},
      // A library function named like an operator is that operator.
      {"plus", "integer 3"},
      // User-defined functions: the result expression first, else the result parameter's value.
      {"five", "integer 5"},
      {"both", "integer 42"},
      {"ret", "integer 7"},
      {"nothing",
       "no value | error model-error: Function 'C::Nothing' has no result expression or return "
       "parameter to evaluate"},
      {"usage",
       "no value | error model-error: Function 'C::usageWithoutBody' has no result expression or "
       "return parameter to evaluate"},
      // A constructor is the element of its return parameter, not a new object.
      {"made", "element C::made::(anonymous ConstructorExpression)::(anonymous Feature)"},
      // The library constant, without touching its declaration.
      {"circle", "rational 3.141592653589793"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_of(c.name), c.expected) << c.name;
  // Only built-ins when user functions are not allowed.
  EXPECT_EQ(value_of("five", {.allow_user_functions = false}),
            "no value | error reference-error: Cannot call an unknown function");
  EXPECT_EQ(value_of("size3", {.allow_user_functions = false}), "integer 3");
}

TEST_F(InvocationTest, SelfAndAnnotatedElements) {
  const Feature& me = find("P::me")->cast<Feature>();
  const Type& p = find("p")->cast<Type>();
  EXPECT_EQ(testing::outcome(compiler->evaluate_feature_to_report(me, {.scope = &p, .stdlib = cache.get()})),
            "element C::p");
  // A feature that subsets self stands for the self of the type that features it: seen from a nested
  // part, the enclosing part; `self` itself stays the nested part.
  const Type& inner = find("boundary::inner")->cast<Type>();
  for (auto [name, expected] : {std::pair{"boundary::inner::who", "element C::boundary"},
                                std::pair{"boundary::inner::mine", "element C::boundary::inner"}})
    EXPECT_EQ(testing::outcome(compiler->evaluate_feature_to_report(
                  find(name)->cast<Feature>(), {.scope = &inner, .stdlib = cache.get()})),
              expected)
        << name;

  const Feature& annotated_element = *cache->metadata_annotated_element();
  const Element* annotated = find("annotated");
  ASSERT_NE(annotated, nullptr);
  const auto& usage = annotated->cast<Namespace>().children().related_elements()[0]->cast<Type>();
  EXPECT_EQ(testing::outcome(compiler->evaluate_feature_to_report(annotated_element,
                                                                  {.scope = &usage, .stdlib = cache.get()})),
            "metaclass <Metaclass of C::annotated>");
  EXPECT_EQ(testing::outcome(compiler->evaluate_feature_to_report(
                annotated_element, {.scope = &find("plain")->cast<Type>(), .stdlib = cache.get()})),
            "no value | error type-error: Cannot access annotated elements of non-metadata feature");
}

TEST_F(InvocationTest, MetaclassPropertiesAreRecognisedInTheLibraryOnly) {
  auto element_metaclass = cache->metaclass(Types::Element);
  ASSERT_TRUE(element_metaclass);
  const Feature* declared_name = nullptr;
  for (const Element* member : element_metaclass->children().related_elements())
    if (member != nullptr && member->name() && member->name()->view() == "declaredName")
      declared_name = member->try_cast<Feature>();
  ASSERT_NE(declared_name, nullptr);
  auto key = lookup_reflection_property(NodeRef<const Feature>{*declared_name});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->metaclass, Types::Element);
  EXPECT_EQ(key->name.view(), "declaredName");
  // A project feature is no property, whatever its owner is named.
  EXPECT_FALSE(lookup_reflection_property(NodeRef<const Feature>{find("P::a")->cast<Feature>()}));
  // Every slot designates a table.
  for (std::size_t id = 0; id < metaclass_count; ++id)
    EXPECT_NE(property_table_for(static_cast<Types>(id)), nullptr);
  auto [tables, count] = property_tables();
  EXPECT_EQ(count, metaclass_count);
  EXPECT_EQ(tables[0], property_table_for(Types::Element));
}

// Units inside a quantity evaluate to their factor in SI base units: base units are 1, kilogram and gram
// are fixed, a unit with a conversion is its factor times its reference unit, derived units go through
// their expression, a prefix stands for its factor, and a plain number in a unit position stays itself.
// (The library's prefixed units, such as km, convert through the chain `prefix.conversionFactor`, which
// needs the semantic analysis these tests do without.)
class QuantityTest : public LinkedLibraryTest {
 protected:
  void SetUp() override {
    build(R"(package Q {
  private import SI::*;
  attribute metres = 5 [m];
  attribute <kft> kilofoot : MeasurementReferences::MeasurementUnit {
    :>> unitConversion : MeasurementReferences::ConversionByConvention {
      :>> conversionFactor = 304.8;
      :>> referenceUnit = m;
    }
  }
  attribute kilofeet = 2 [kft];
  attribute grams = 3 [g];
  attribute kilograms = 2 [kg];
  attribute newtons = 4 [N];
  attribute hertz = 3 [Hz];
  attribute plain = 5 [2];
  attribute myPrefix : MeasurementReferences::UnitPrefix = SIPrefixes::kilo;
  attribute byMyPrefix = 7 [myPrefix];
}
)");
  }

  std::string value_of(std::string_view name) {
    const Element* element = find(name);
    if (element == nullptr) return "missing";
    const Expression* value = value_expression(element->cast<Feature>());
    return testing::outcome(
        compiler->evaluate_to_report(*value, {.stdlib = cache.get(), .experimental_quantities = true}));
  }

  std::unique_ptr<Compiler> compiler = Compiler::create();
};

TEST_F(QuantityTest, UnitsEvaluateToTheirSIFactor) {
  struct Case {
    std::string_view name;
    std::string_view expected;
  };
  const std::vector<Case> cases{
      {"metres", "rational 5"},    {"kilofeet", "rational 609.6"},  {"grams", "rational 0.003"},
      {"kilograms", "rational 2"}, {"newtons", "rational 4"},       {"hertz", "rational 3"},
      {"plain", "integer 10"},     {"byMyPrefix", "rational 7000"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.name), c.expected) << c.name;
}

TEST_F(FeatureAccessTest, FeatureValuesCompiledAndRun) {
  // b = a + 1 compiled: `a` seen from self is found and evaluated at run time; the machine runs b for
  // itself as self and nests into a's code, as direct evaluation of b does.
  const Feature& a = feature("P::a");
  const Feature& b = feature("P::b");
  Script script;
  ByteCodegen gen{script};
  ASSERT_TRUE(compiler->compile(gen, b, {.stdlib = cache.get()}, {}));
  ASSERT_TRUE(compiler->compile(gen, a, {.stdlib = cache.get()}, {}));
  Machine machine{MachineOptions{cache, {}}};
  auto run = machine.execute(script, ElementRef{b}, {});
  ASSERT_TRUE(run) << run.error().message;
  auto direct = compiler->evaluate_feature_to_report(b, {.stdlib = cache.get()});
  ASSERT_TRUE(direct.value);
  EXPECT_EQ(testing::describe(*run), testing::describe(*direct.value));
  EXPECT_EQ(testing::describe(*run), "integer 2");
  auto listing = script.to_string().value_or("");
  EXPECT_NE(listing.find("evaluate_feature"), std::string::npos) << listing;
}

}  // namespace
}  // namespace norvex::sysml::vm

namespace norvex::sysml::vm {
namespace {

class LibrarySweepTest : public LinkedLibraryTest {};

TEST_F(LibrarySweepTest, BoundsAndModelLevelValuesOfTheLibrary) {
  std::vector<SweepDocument> documents;
  for (const auto& document : *library)
    documents.push_back({document.get(), library_folder(*document), library_file(*document)});
  auto compiler = Compiler::create();
  SweepResult result = sweep_evaluations(documents, *cache, *compiler);
  EXPECT_GT(result.bounds, 100u);
  for (const auto& [key, count] : result.counts)
    fmt::print("{:>6}  {:<14} {}\n", count, key.second, key.first);
  fmt::print("bounds {}, model-level values {}\n", result.bounds, result.values);
  // Values inside other expressions (arguments, bodies) are evaluated with them, not alone.
  EXPECT_GT(result.values, 500u);
  // Bounds that read what only an instance has (`[accNum]`) are left out and counted.
  EXPECT_GT(result.unevaluable_bounds, 0u);
  // Linked without semantic analysis, the library's values are those whose evaluation needs no implied
  // specialization: each evaluates.
  for (const SweepError& e : result.errors)
    ADD_FAILURE() << e.file << ":" << e.line << ": " << e.code << ": " << e.where << ": " << e.message;
}

}  // namespace
}  // namespace norvex::sysml::vm

#include "sysml.interpreter/compiler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sysml.interpreter/detail/compiler_internal.hpp"
#include "sysml.interpreter/tests/compiler_fixture.hpp"
#include "sysml.model/types/referent_members.hpp"

namespace norvex::sysml::vm {
namespace {

using testing::outcome;

using CompilerTest = testing::CompilerFixture;

TEST_F(CompilerTest, Literals) {
  check({
      {"1", "integer 1"},
      {"1.5", "rational 1.5"},
      {R"("ab")", R"(string "ab")"},
      {"true", "bool true"},
      {"false", "bool false"},
      {"null", "null"},
      {"()", "null"},
      {"*", "infinity inf"},
      {"9223372036854775807", "integer 9223372036854775807"},
      {"18446744073709551615",
       "integer 9223372036854775807 | warning integer-truncation: Value 18446744073709551615 is truncated to "
       "9223372036854775807"},
  });
  // A body is its own element.
  Expression& body = parse("{ }");
  auto value = compiler->evaluate_to_report(body, {}).value;
  ASSERT_TRUE(value && value->is_element());
  EXPECT_EQ(value->get_element().get(), referent(body));
  EXPECT_EQ(value->get_element()->type_id(), Types::Expression);
}

TEST_F(CompilerTest, Operators) {
  check({
      {"1 + 2 * 3", "integer 7"},
      {"(1 + 2) * 3", "integer 9"},
      {"7 / 2", "integer 3"},
      {"-7 / 2", "integer -3"},
      {"-7 % 2", "integer -1"},
      {"7 % -2", "integer 1"},
      {"1 / 0.0", "rational inf"},
      {"0.0 / 0", "rational nan"},
      {"1.5 * 2", "rational 3"},
      {"2 ** 3", "rational 8"},
      {"2 ^ 3", "rational 8"},
      {"9223372036854775807 + 1", "integer -9223372036854775808"},
      {"5 - 7", "integer -2"},
      {"-5", "integer -5"},
      {"+5", "integer 5"},
      {"-1.5", "rational -1.5"},
      {"5 - null", "integer -5"},
      {"5 + null", "integer 5"},
      {R"("a" + "b")", R"(string "ab")"},
      {"3 .. 3", "integer 3"},
      {"3 .. 5", "range [3..5]"},
      {"5 .. 3", "range [5..3]"},
      {"0 .. *", "range [0..*]"},
      {"1 < 1.5", "bool true"},
      {"2 <= 2", "bool true"},
      {"3 > 4", "bool false"},
      {"3 >= 4", "bool false"},
      {R"("abc" < "abd")", "bool true"},
      {R"("b" > "abc")", "bool true"},
      {"1 == 1", "bool true"},
      {"1 != 2", "bool true"},
      {R"("a" === "a")", "bool true"},
      {"1 !== 1", "bool false"},
      {"true | false", "bool true"},
      {"true xor true", "bool false"},
      {"true & false", "bool false"},
      {"not true", "bool false"},
      {"1 / 0", "no value | error evaluation-error: Evaluation error: Division by zero error"},
      {"1 % 0", "no value | error evaluation-error: Evaluation error: Modulo by zero error"},
      {R"("a" + 1)", "no value | error type-error: Invalid operator '+' for types 'string' and 'integer'"},
      {"null + 1", "no value | error type-error: Invalid operator '+' for types 'null' and 'integer'"},
      {"2 % 1.5", "no value | error type-error: Invalid operator '%' for types 'integer' and 'rational'"},
      {"not 1", "no value | error type-error: Invalid operator 'not' for type 'integer'"},
      {"~1", "no value | error unsupported-operator: Operator '~' is not model-level evaluable"},
      {"all Vehicle", "no value | error unsupported-operator: Operator 'all' is not model-level evaluable"},
      {"5 [2]", "no value | error unsupported-operator: Operator '[' is not model-level evaluable"},
  });
  // Under quantities the unit is compiled in quantity mode; a plain number is its own factor.
  check({{"5 [2]", "integer 10"}, {"1.5 [2]", "rational 3"}}, {.experimental_quantities = true});
}

TEST_F(CompilerTest, OperatorsThatTheNotationWritesOtherwise) {
  for (Operator op : {Operator::Dot, Operator::Collect, Operator::Select}) {
    auto& e = reader.make_operator(op, {&reader.read("1")});
    EXPECT_EQ(evaluate(e),
              fmt::format("no value | error unsupported-operator: Operator '{}' is not model-level "
                          "evaluable",
                          operator_symbol(op)));
  }
}

TEST_F(CompilerTest, OperandCounts) {
  auto one = [&] { return &reader.read("1"); };
  struct CountCase {
    Operator op;
    std::size_t count;
    std::string expected;
  };
  const std::vector<CountCase> cases{
      {Operator::If, 2, "no value | error type-error: Expected 3 arguments for operator 'if' but got 2"},
      {Operator::Multiply, 1, "no value | error type-error: Expected 2 arguments for operator '*' but got 1"},
      {Operator::Plus, 3,
       "no value | error type-error: Expected 1 or 2 arguments for operator '+' but got 3"},
      {Operator::Minus, 0,
       "no value | error type-error: Expected 1 or 2 arguments for operator '-' but got 0"},
      {Operator::Equals, 1, "no value | error type-error: Expected 2 arguments for operator '==' but got 1"},
      {Operator::Not, 2, "no value | error type-error: Expected 1 arguments for operator 'not' but got 2"},
      {Operator::Index, 3, "no value | error type-error: Expected 2 arguments for operator '#' but got 3"},
      {Operator::Comma, 0, "null"},
      {Operator::Comma, 1, "integer 1"},
      {Operator::Plus, 1, "integer 1"},
  };
  for (const auto& c : cases) {
    auto& e = reader.make_operator(c.op, {});
    for (std::size_t i = 0; i < c.count; ++i)
      append_argument(instantiation_arguments(static_cast<OperatorExpression&>(e)), *one());
    EXPECT_EQ(evaluate(e), c.expected) << operator_symbol(c.op) << " with " << c.count;
  }
  // Arguments that are no inputs are no operands.
  auto& minus = static_cast<OperatorExpression&>(reader.make_operator(Operator::Minus, {one(), one()}));
  auto& output = doc->create<Feature>();
  output.set_direction(FeatureDirectionKind::out);
  sysml::testing::add_member(minus, output, Types::FeatureMembership);
  MemberAccessor<FeatureValue, Expression, true>{&output, output.feature_value_slot()}.set_member_element(
      *one());
  EXPECT_EQ(evaluate(minus), "integer 0");
}

TEST_F(CompilerTest, ConditionalsShortCircuitAndNullCoalescing) {
  check({
      {"if true ? 1 else 2", "integer 1"},
      {"if 0 ? 1 else 2", "integer 2"},
      {"if null ? 1 else 2", "integer 2"},
      // Only the branch taken is compiled.
      {"if true ? 1 else 1 / 0", "integer 1"},
      {"if false ? f() else 2", "integer 2"},
      {"1 and true", "bool true | warning implicit-conversion: Implicit conversion of integer to bool"},
      {"true and 1", "bool true | warning implicit-conversion: Implicit conversion of integer to bool"},
      {"null and true", "bool false | warning implicit-conversion: Implicit conversion of null to bool"},
      {"true and false", "bool false"},
      {"false and f()", "bool false"},
      {"true or f()", "bool true"},
      {"false or true", "bool true"},
      {"false or false", "bool false"},
      {"true implies 0", "bool false | warning implicit-conversion: Implicit conversion of integer to bool"},
      {"false implies f()", "bool true"},
      {"true implies true", "bool true"},
      {"(1, 2) or false",
       "bool true | warning implicit-conversion: Implicit conversion of integer[] to bool"},
      {"null ?? 5", "integer 5"},
      {"3 ?? f()", "integer 3"},
      {R"(() ?? "x")", R"(string "x")"},
      {"null ?? null ?? 1", "integer 1"},
      // The right operand is compiled when it is needed, and its errors are reported.
      {"true and f()", "no value | error reference-error: Cannot call an unknown function"},
  });
}

TEST_F(CompilerTest, SequencesAndIndexing) {
  check({
      {"(1, 2, 3)", "array [1, 2, 3]"},
      {"(1, (2, 3))", "array [1, 2, 3]"},
      {"(1, null, 2)", "array [1, 2]"},
      {"(1 .. 3, 5)", "array [1, 2, 3, 5]"},
      {"(0 .. *, 1)", "no value | error value-error: Trying to concat unbounded range"},
      {"(1, 2, 3)#(1)", "integer 1"},
      {"(1, 2, 3)#(3)", "integer 3"},
      {"(1, 2, 3)#(0)", "no value | error index-error: Index 0 is out of bounds for size 3"},
      {"(1, 2, 3)#(4)", "no value | error index-error: Index 4 is out of bounds for size 3"},
      {"(1, 2, 3)#(1.5)",
       "no value | error type-error: Expected integer value as a sequence index but got 1.5"},
      {"(10 .. 20)#(2)", "integer 11"},
      {"(5 .. *)#(3)", "integer 7"},
      {"(-5 .. *)#(1)", "integer -5"},
      {"(-9223372036854775807 - 1 .. *)#(2)", "integer -9223372036854775807"},
      {"5#(1)", "integer 5"},
      {"null#(1)", "no value | error index-error: Index 1 is out of bounds for size 0"},
      {R"(("a", "b")#(1 + 1))", R"(string "b")"},
  });
}

TEST_F(CompilerTest, Classification) {
  check_bound({
      {"1 istype Integer", "bool true"},
      {"1 istype DataValue", "bool true"},
      {"1 hastype Integer", "bool true"},
      {"1 hastype DataValue", "bool false"},
      {"1 istype String", "bool false"},
      {R"("a" @ String)", "bool true"},
      {"null istype Integer", "bool false"},
      {"(1, 2) istype Integer", "bool true"},
      {R"((1, "a") istype Integer)", "bool false"},
      {R"((1, "a") @ Integer)", "bool true"},
      {R"((1, "a") as Integer)", "integer 1"},
      {R"((1, 2, "a") as Integer)", "array [1, 2]"},
      {R"("a" as Integer)", "null"},
      {"null as Integer", "null"},
      {"true istype Boolean", "bool true"},
      // The metadata of an element ends with its bound metaclass, which `meta` and `@@` test.
      {"causations @@ Usage", "bool true"},
      {"causations @@ Vehicle", "bool false"},
  });
  std::string bound = fmt::format("metaclass <Metaclass of {}>", element_path(causations));
  EXPECT_EQ(evaluate("causations meta Usage"), bound);
  EXPECT_EQ(evaluate("causations.metadata"), bound);
  EXPECT_EQ(evaluate("causations meta Vehicle"), "null");

  // Metadata that the element owns comes first; `meta` keeps only what passes.
  auto& metadata = doc->create<MetadataUsage>();
  sysml::testing::add_member(causations, metadata, Types::OwningMembership);
  EXPECT_EQ(evaluate("causations.metadata"),
            fmt::format("array [{}, <Metaclass of {}>]", element_path(metadata), element_path(causations)));
  EXPECT_EQ(evaluate("causations meta Usage"), bound);

  // Without an operand the test applies to self: the scope.
  EXPECT_EQ(evaluate("istype Vehicle", {.scope = &wheel}), "bool true");
  EXPECT_EQ(evaluate("@ String", {.scope = &wheel}), "bool false");
  EXPECT_EQ(evaluate("as Car", {.scope = &wheel}), "element " + element_path(wheel));

  auto& missing = reader.make_classification(Operator::IsType, &reader.read("1"), nullptr);
  EXPECT_EQ(evaluate(missing),
            "no value | error model-error: Invalid classification expression - missing type argument");
  // An unresolved type counts as missing.
  auto& unresolved = reader.make_classification(Operator::IsType, &reader.read("1"),
                                                &*select_placeholder_reference(Types::Classifier));
  EXPECT_EQ(evaluate(unresolved),
            "no value | error model-error: Invalid classification expression - missing type argument");
}

TEST_F(CompilerTest, ExpressionsOfLaterStagesAndWithoutRules) {
  check({
      {"y", "no value | error reference-error: Cannot access values of an unlinked feature"},
      {"f(1)", "no value | error reference-error: Cannot call an unknown function"},
      {"1 istype Unknown",
       "no value | error model-error: Invalid classification expression - missing type argument"},
      {"y.metadata", "no value | error reference-error: Cannot access metadata of an unlinked element"},
  });
  // A linked reference is a feature access; a feature without value is its own value.
  auto& reference = doc->create<FeatureReferenceExpression>();
  set_referent(reference, wheel);
  EXPECT_EQ(evaluate(reference), "element " + element_path(wheel));
  EXPECT_EQ(evaluate(doc->create<FeatureReferenceExpression>()),
            "no value | error reference-error: Cannot access values of an unlinked feature");
  // Empty expressions of the kinds with their own rules: each reports what it lacks.
  EXPECT_EQ(evaluate(doc->create<FeatureChainExpression>()),
            "no value | error model-error: Feature chain expression missing an operand");
  EXPECT_EQ(evaluate(doc->create<ConstructorExpression>()),
            "no value | error reference-error: Cannot call an unknown constructor");
  EXPECT_EQ(evaluate(doc->create<TriggerInvocationExpression>()),
            "no value | error model-error: TriggerInvocationExpression is missing an argument.");
  for (Types kind : {Types::SelectExpression, Types::CollectExpression}) {
    auto& e = doc->construct(kind).cast<Expression>();
    EXPECT_EQ(evaluate(e), fmt::format("no value | error unsupported-type: {} compilation is not supported",
                                       type_name(kind)));
  }
  EXPECT_EQ(evaluate(doc->create<BooleanExpression>()),
            "no value | error internal: Internal error: bad variant access");
  // An operator code beyond the table is a fault of the model, reported, never a crash.
  auto& strange = static_cast<OperatorExpression&>(reader.make_operator(Operator::Plus, {&reader.read("1")}));
  strange.set_operator_kind(static_cast<Operator>(45));
  ASSERT_EQ(static_cast<int>(strange.operator_kind()), 45);
  EXPECT_EQ(evaluate(strange), "no value | error internal: Internal error: invalid array<T, N> subscript");
  EXPECT_EQ(evaluate(doc->create<MetadataAccessExpression>()),
            "no value | error reference-error: Cannot access metadata of an unlinked element");
}

TEST_F(CompilerTest, EntryPoints) {
  // A feature without a value is its own value; with one, the value is evaluated in its type.
  auto& bare = named<AttributeUsage>("bare");
  auto value = compiler->evaluate_feature_to_report(bare, {});
  EXPECT_EQ(outcome(value), "element " + element_path(bare));
  Expression& sum = parse("1 + 1");
  auto& valued =
      *static_cast<Feature*>(feature_with_value(static_cast<const FeatureValue&>(*sum.parent_element())));
  EXPECT_EQ(outcome(compiler->evaluate_feature_to_report(valued, {})), "integer 2");
  // In a scope the feature is accessed: nothing in Car redefines it, so its own value counts.
  EXPECT_EQ(outcome(compiler->evaluate_feature_to_report(valued, {.scope = &car})), "integer 2");

  for (Element* entry : std::initializer_list<Element*>{&named<Package>("p"), &doc->create<Comment>()}) {
    EXPECT_EQ(evaluate_element(*entry),
              fmt::format("no value | error unsupported-type: Unsupported compilation "
                          "entry point '{}'",
                          type_name(entry->type_id())));
  }
}

TEST_F(CompilerTest, DefaultScopeClimbsOutOfInvocationArguments) {
  Expression& sum = parse("f(1 + 2)");
  const Element* owner =
      feature_with_value(static_cast<const FeatureValue&>(*sum.parent_element()))->owning_type();
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(&default_scope(sum), owner);
  // The argument of the invocation: its scope is the invocation's own scope.
  EXPECT_EQ(&default_scope(operand(sum, 1)), owner);
  Expression& loose = reader.read("1");
  EXPECT_EQ(&default_scope(loose), &loose);
}

TEST_F(CompilerTest, StepLimit) {
  // 1 + 2 * 3 takes nine commands: a limit of nine stops it, ten does not.
  Expression& e = parse("1 + 2 * 3");
  std::string too_long =
      "no value | error expression-error: Evaluating expression took too long, try increasing the evaluation "
      "step "
      "limit unless the expression contains infinite recursion";
  for (auto [limit, expected] :
       std::vector<std::pair<std::uint64_t, std::string>>{{0, too_long},
                                                          {1, too_long},
                                                          {9, too_long},
                                                          {10, "integer 7"},
                                                          {Compiler::default_max_steps, "integer 7"}}) {
    compiler->set_max_steps(limit);
    EXPECT_EQ(compiler->max_steps(), limit);
    EXPECT_EQ(evaluate(e), expected) << limit;
  }
  EXPECT_EQ(Compiler::create_with_max_steps(3)->max_steps(), 3u);
  EXPECT_EQ(Compiler::create()->max_steps(), Compiler::default_max_steps);
}

TEST_F(CompilerTest, DiagnosticsGoToTheSinkWithTheirElementStack) {
  struct Seen {
    std::vector<std::vector<const Element*>> stacks;
    std::vector<std::string> messages;
  } seen;
  DiagnosticSink sink{&seen, [](void* data, std::span<const Element* const> elements, DiagnosticArgs& args,
                                fmt::string_view format, fmt::format_args arguments) {
                        auto& s = *static_cast<Seen*>(data);
                        s.stacks.emplace_back(elements.begin(), elements.end());
                        s.messages.push_back(args.to_diagnostic(format, arguments).message);
                      }};
  Expression& e = parse(R"(1 + (2 * "a"))");
  auto& product = operand(e, 1);
  auto& anchor = named<Package>("anchor");
  EXPECT_FALSE(compiler->evaluate(e, {.stdlib = cached.get(), .report_anchor = &anchor}, sink));
  ASSERT_EQ(seen.stacks.size(), 1u);
  EXPECT_EQ(seen.stacks[0], (std::vector<const Element*>{&anchor, &e, &product}));
  EXPECT_EQ(seen.messages[0], "Invalid operator '*' for types 'integer' and 'string'");
  // A sink without a function discards; nothing fails because of it.
  EXPECT_FALSE(compiler->evaluate(e, {}, {}));
  EXPECT_EQ(compiler->evaluate(parse("2 * 2"), {}, {})->get_integer(), 4);
}

TEST_F(CompilerTest, AFailureStaysFailedWhateverIsReportedAfterIt) {
  auto& c = detail::Internal::state(*compiler);
  c.failed = false;
  c.sink = {};
  detail::Internal::error(c, nullptr, messages::codes::type_error, "first");
  detail::Internal::report(c, nullptr, DiagnosticSeverity::warning, messages::codes::implicit_conversion,
                           "then");
  EXPECT_TRUE(c.failed);
}

TEST_F(CompilerTest, AnOperandWhereAValueIsExpectedIsAnInternalError) {
  auto& c = detail::Internal::state(*compiler);
  CompilationReport report;
  c.sink = {
      &report, [](void* data, std::span<const Element* const>, DiagnosticArgs& args, fmt::string_view format,
                  fmt::format_args arguments) {
        static_cast<CompilationReport*>(data)->diagnostics.push_back(args.to_diagnostic(format, arguments));
      }};
  c.failed = false;
  auto value = detail::Internal::take_value(c, detail::CompilerValue{Address{}});
  EXPECT_FALSE(value);
  EXPECT_TRUE(c.failed);
  EXPECT_EQ(outcome(value, report.diagnostics),
            "no value | error internal: Internal error: bad variant access");
  EXPECT_EQ(detail::Internal::take_value(c, detail::CompilerValue{Value{3}})->get_integer(), 3);
}

TEST_F(CompilerTest, FilterExpressionsSeeTheTargetsMetadata) {
  // The filter's self is the target's metadata: its bound metaclass here.
  Expression& filter = reader.read("meta Usage");
  auto result = compiler->evaluate_filter_to_report(causations, filter, cached.get());
  EXPECT_EQ(outcome(result), fmt::format("metaclass <Metaclass of {}>", element_path(causations)));
  EXPECT_EQ(outcome(compiler->evaluate_filter_to_report(causations, reader.read("@@ Usage"), cached.get())),
            "bool true");
  // Without metadata and without a cache, self is null.
  EXPECT_EQ(outcome(compiler->evaluate_filter_to_report(causations, filter, nullptr)), "null");
  // With metadata of its own, self is a sequence, and its storage is reused by the next filter.
  auto& metadata = doc->create<MetadataUsage>();
  sysml::testing::add_member(causations, metadata, Types::OwningMembership);
  EXPECT_EQ(outcome(compiler->evaluate_filter_to_report(causations, reader.read("@@ Usage"), cached.get())),
            "bool true");
  EXPECT_EQ(
      outcome(compiler->evaluate_filter_to_report(causations, reader.read("istype Usage"), cached.get())),
      "bool false");
}

TEST_F(CompilerTest, ReportsCarryWarningsOfSuccessfulEvaluations) {
  auto result = compiler->evaluate_to_report(parse("1 or false"), {});
  EXPECT_FALSE(result.report.fatal);
  ASSERT_EQ(result.report.diagnostics.size(), 1u);
  EXPECT_EQ(result.report.diagnostics[0].severity, DiagnosticSeverity::warning);
  EXPECT_EQ(code_text(*result.report.diagnostics[0].code), "implicit-conversion");
  // A compiler keeps nothing of one call for the next.
  EXPECT_EQ(outcome(compiler->evaluate_to_report(parse("1 / 0"), {})),
            "no value | error evaluation-error: Evaluation error: Division by zero error");
  EXPECT_EQ(outcome(compiler->evaluate_to_report(parse("2 + 2"), {})), "integer 4");
}

}  // namespace
}  // namespace norvex::sysml::vm

#pragma once
// The fixture of the compiler tests: a small library (scalar types, two metaclasses, a vehicle
// hierarchy) with its cache, a document for expressions read with names bound to those elements, the
// names, a compiler, and helpers that build an expression from text (as the value of `x` in
// `part def P { attribute x = ...; }`) and give the outcome of an evaluation as one line.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sysml.interpreter/compiler.hpp"
#include "sysml.interpreter/tests/expression_fixture.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.parser/document_builder.hpp"
#include "sysml.stdlib/tests/library_fixture.hpp"

namespace norvex::sysml::vm::testing {

class CompilerFixture : public sysml::testing::ModelTest {
 protected:
  stdlib::testing::Library library{{"memory://library.sysml"}};
  Classifier& data_value = library.add({"Base", "DataValue"}, Types::Classifier).cast<Classifier>();
  Classifier& integer = library.add({"ScalarValues", "Integer"}, Types::Classifier).cast<Classifier>();
  Classifier& string = library.add({"ScalarValues", "String"}, Types::Classifier).cast<Classifier>();
  Classifier& boolean = library.add({"ScalarValues", "Boolean"}, Types::Classifier).cast<Classifier>();
  Classifier& vehicle = library.add({"Model", "Vehicle"}, Types::Classifier).cast<Classifier>();
  Classifier& car = library.add({"Model", "Car"}, Types::Classifier).cast<Classifier>();
  Feature& wheel = library.add({"Model", "Car", "wheel"}, Types::Feature).cast<Feature>();
  Type& usage_metaclass = metaclass(Types::Usage);
  Type& part_usage_metaclass = metaclass(Types::PartUsage);
  std::unique_ptr<stdlib::Cached> cached;

  Ref<SysMLDocument> doc = sysml::testing::new_document();
  PartUsage& causations = named<PartUsage>("causations");
  std::map<std::string, Element*, std::less<>> names{
      {"DataValue", &data_value},  {"Integer", &integer},      {"String", &string},
      {"Boolean", &boolean},       {"Vehicle", &vehicle},      {"Car", &car},
      {"Usage", &usage_metaclass}, {"causations", &causations}};
  testing::ExpressionReader reader{*doc, names};
  std::unique_ptr<Compiler> compiler = Compiler::create();

  void SetUp() override {
    ModelTest::SetUp();
    sysml::testing::relate(integer, data_value, Types::Subclassification);
    sysml::testing::relate(car, vehicle, Types::Subclassification);
    sysml::testing::relate(wheel, car, Types::FeatureTyping);
    sysml::testing::relate(part_usage_metaclass, usage_metaclass, Types::Subclassification);
    cached = std::make_unique<stdlib::Cached>(library);
  }

  // The expressions refer to the library's types, and documents that refer to each other keep each
  // other alive until they are untied.
  void TearDown() override {
    cached.reset();
    sysml::testing::untie({doc.get(), &library.document(0)});
    ModelTest::TearDown();
  }

  Type& metaclass(Types kind) {
    return library.add(stdlib::Cached::metaclass_paths()[static_cast<std::size_t>(kind)], Types::Metaclass)
        .cast<Type>();
  }

  template <class T>
  T& named(std::string_view name) {
    T& element = sysml::testing::add_new_member<T>(*doc->root());
    element.set_declared_name(StringID(name));
    return element;
  }

  // The value expression of `x` in `part def P { attribute x = <expression>; }`, built from text;
  // names stay unresolved.
  Expression& parse(std::string_view expression) {
    DiagnosticList diagnostics;
    auto handle = create_document(fmt::format("part def P {{ attribute x = {}; }}", expression), false, false,
                                  BuildOptions{diagnostics.reporter(), false});
    for (const auto& d : diagnostics.diagnostics()) ADD_FAILURE() << expression << ": " << d.message;
    auto& document = static_cast<SysMLDocument&>(*handle.unsafe_get());
    texts_.push_back(std::move(handle));
    auto& part = document.root()->children().related_elements()[0]->cast<Namespace>();
    auto& x = part.children().related_elements()[0]->cast<Feature>();
    return x.feature_value_expression()->cast<Expression>();
  }

  std::string evaluate(Expression& e, CompileOptions options = {}) {
    if (options.stdlib == nullptr) options.stdlib = cached.get();
    return outcome(compiler->evaluate_to_report(e, options));
  }
  std::string evaluate(std::string_view text, CompileOptions options = {}) {
    return evaluate(reader.read_as_value(text), options);
  }

  // The value expression of the expression's argument `i` (from 0).
  static Expression& operand(const Expression& e, std::size_t i) {
    return e.children().related_elements()[i]->cast<Feature>().feature_value_expression()->cast<Expression>();
  }

  // Evaluates any element, collecting the diagnostics as the report entry points do.
  std::string evaluate_element(const Element& entry) {
    CompilationReport report;
    DiagnosticSink sink{
        &report, [](void* data, std::span<const Element* const>, DiagnosticArgs& args,
                    fmt::string_view format, fmt::format_args arguments) {
          static_cast<CompilationReport*>(data)->diagnostics.push_back(args.to_diagnostic(format, arguments));
        }};
    auto value = compiler->evaluate(entry, {}, sink);
    return outcome(value, report.diagnostics);
  }

  struct Case {
    std::string_view text;
    std::string expected;
  };
  // Expressions built from text.
  void check(const std::vector<Case>& cases, CompileOptions options = {}) {
    for (const auto& c : cases) EXPECT_EQ(evaluate(parse(c.text), options), c.expected) << c.text;
  }
  // Expressions whose names refer to the fixture's elements.
  void check_bound(const std::vector<Case>& cases, CompileOptions options = {}) {
    for (const auto& c : cases) EXPECT_EQ(evaluate(c.text, options), c.expected) << c.text;
  }

 private:
  std::vector<basic_shared_document_t> texts_;

 protected:
};

}  // namespace norvex::sysml::vm::testing

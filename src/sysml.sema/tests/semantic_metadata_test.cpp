// Supertypes from semantic metadata over models built from text: each way a `baseType` can fail gives its
// one report at the metadata usage, and a failing annotation adds no supertype while the others still do.
#include "sysml.sema/semantic_metadata.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sysml.interpreter/compiler.hpp"
#include "sysml.sema/tests/sema_fixture.hpp"

namespace norvex::sysml::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct MetadataCase {
  const char* name;
  // The body of the metadata definition `M`, which specializes Metaobjects::SemanticMetadata.
  const char* body;
  std::vector<std::string> diagnostics;
  std::vector<std::string> supertypes;
};

class SemanticMetadataReports : public SemaTest, public ::testing::WithParamInterface<MetadataCase> {};

// `#M` stands on line 3, column 5, in front of the part `p`.
TEST_P(SemanticMetadataReports, AtTheMetadataUsage) {
  const MetadataCase& c = GetParam();
  auto& document =
      add("file:///meta.sysml", fmt::format("package P {{\n"
                                            "  metadata def M :> Metaobjects::SemanticMetadata {}\n"
                                            "    #M part p;\n"
                                            "  part def D; part q;\n"
                                            "}}\n",
                                            c.body));
  EXPECT_EQ(analyse(), c.diagnostics);
  EXPECT_EQ(implied_supertypes(find(document, "P::p")), c.supertypes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SemanticMetadataReports,
    ::testing::Values(
        MetadataCase{"NoValue",
                     ";",
                     {"0:3:5 model-error: Incomplete semantic metadata - baseType "
                      "Metaobjects::SemanticMetadata::baseType has no feature value."},
                     {"Subsetting Parts::parts"}},
        MetadataCase{"ANumber",
                     "{ :>> baseType = 1; }",
                     {"0:3:5 model-error: Invalid semantic metadata - baseType does not return a type (1)."},
                     {"Subsetting Parts::parts"}},
        MetadataCase{
            "AString",
            "{ :>> baseType = \"T\"; }",
            {"0:3:5 model-error: Invalid semantic metadata - baseType does not return a type (\"T\")."},
            {"Subsetting Parts::parts"}},
        MetadataCase{
            "Null",
            "{ :>> baseType = null; }",
            {"0:3:5 model-error: Invalid semantic metadata - baseType does not return a type (null)."},
            {"Subsetting Parts::parts"}},
        // The evaluation's own report sits at the expression, with the metadata usage in its trace.
        MetadataCase{
            "AnEvaluationWithoutValue",
            "{ :>> baseType = 1 / 0; }",
            {"0:2:68 evaluation-error: Evaluation error: Division by zero error [#1 Evaluating "
             "P::p::(anonymous MetadataUsage)]",
             "0:3:5 model-error: Invalid semantic metadata - baseType P::M::baseType does not return a "
             "type."},
            {"Subsetting Parts::parts"}},
        // A cast that fails gives null.
        MetadataCase{
            "AFailedCast",
            "{ :>> baseType = q meta SysML::PartDefinition; }",
            {"0:3:5 model-error: Invalid semantic metadata - baseType does not return a type (null)."},
            {"Subsetting Parts::parts"}},
        // A usage as base type gives a subsetting, a definition a typing; the library supertype follows.
        MetadataCase{"AUsage", "{ :>> baseType = q meta SysML::Usage; }", {}, {"Subsetting P::q"}},
        MetadataCase{"ADefinition",
                     "{ :>> baseType = D meta SysML::PartDefinition; }",
                     {},
                     {"FeatureTyping P::D", "Subsetting Parts::parts"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SemaTest, TwoSemanticMetadataAnnotationsAddTwoSupertypesInOrder) {
  auto& document =
      add("file:///meta.sysml",
          "package P {\n"
          "  part a; part b;\n"
          "  metadata def A :> Metaobjects::SemanticMetadata { :>> baseType = a meta SysML::Usage; }\n"
          "  metadata def B :> Metaobjects::SemanticMetadata { :>> baseType = b meta SysML::Usage; }\n"
          "  #B #A part p;\n"
          "}\n");
  EXPECT_THAT(analyse(), IsEmpty());
  EXPECT_THAT(implied_supertypes(find(document, "P::p")), ElementsAre("Subsetting P::b", "Subsetting P::a"));
}

TEST_F(SemaTest, ABaseTypeWhoseValueIsNotAnalysedYetIsAnInternalError) {
  auto& document =
      add("file:///meta.sysml",
          "package P {\n"
          "  part q;\n"
          "  metadata def M :> Metaobjects::SemanticMetadata { :>> baseType = q meta SysML::Usage; }\n"
          "  #M part p;\n"
          "}\n");
  EXPECT_THAT(analyse(), IsEmpty());
  auto* redefining = find(document, "P::M")->cast<Type>().children().related_elements()[0];
  ASSERT_NE(redefining, nullptr);
  Element* value = redefining->cast<Feature>().feature_value_expression();
  ASSERT_NE(value, nullptr);
  value->set_sema_state(SemaState::resolved);

  SemaDiagnostics diagnostics;
  auto compiler = vm::Compiler::create();
  sema::SemaContext context;
  context.cache = cache.get();
  context.compiler = compiler.get();
  context.reporter = diagnostics.reporter();
  context.document_index = 0;
  auto& part = find(document, "P::p")->cast<Type>();
  sema::add_supertypes_from_semantic_metadata(part, context);
  EXPECT_THAT(diagnostics.lines, ElementsAre("0:4:3 internal-error: Incomplete semantic metadata - baseType "
                                             "P::M::baseType has not been resolved yet."));
}

}  // namespace
}  // namespace norvex::sysml::testing

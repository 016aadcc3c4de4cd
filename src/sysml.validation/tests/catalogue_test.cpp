#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "sysml.validation/generated/rules.hpp"
#include "sysml.validation/registries.hpp"
#include "sysml.validation/tests/validation_fixture.hpp"

namespace norvex::sysml {
namespace {

// A rule object that only carries a catalogue description, for the code lookups.
class DescribedRule final : public ValidationRule {
 public:
  DescribedRule(ValidationRuleInfo info, const DocumentationUrlFn* urls)
      : ValidationRule(std::move(info), NodeFilter{}, urls) {}
  const void* target(const std::type_info&) const noexcept override { return nullptr; }

 private:
  void vvalidate(const BasicValidationContext&) const override {}
};

bool is_stored_docstring(std::string_view docs) {
  return docs.starts_with("\n") && docs.ends_with("\n      ") &&
         docs.find("This checks that") != std::string_view::npos;
}

TEST(RuleCatalogue, EveryInfoFollowsTheCatalogueDefaults) {
  const auto catalogue = rule_catalogue();
  ASSERT_EQ(catalogue.size(), 133u);
  const StringID source("norvex");
  std::set<std::string> codes;
  std::size_t kerml = 0;
  for (const RuleCatalogueEntry& entry : catalogue) {
    const ValidationRuleInfo info = entry.info();
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(info.source, source);
    EXPECT_EQ(info.severity, DiagnosticSeverity::error);
    EXPECT_EQ(info.timing, ValidationTiming::OnType);
    EXPECT_FALSE(info.href.has_value());
    EXPECT_TRUE(is_stored_docstring(info.docs));
    codes.emplace(info.code.view());
    for (const ValidationRuleCode& related : info.related_codes) {
      codes.emplace(related.code.view());
      EXPECT_FALSE(related.href.has_value());
      EXPECT_TRUE(is_stored_docstring(related.docs));
      EXPECT_NE(related.docs, info.docs);
    }
    kerml += entry.language == "kerml" ? 1 : 0;
  }
  EXPECT_EQ(codes.size(), 152u);
  EXPECT_EQ(kerml, 64u);
}

TEST(RuleCatalogue, InfosShareTheirInternedCodesAndDocstrings) {
  const ValidationRuleInfo first = ElementIsImpliedIncluded::info();
  const ValidationRuleInfo second = ElementIsImpliedIncluded::info();
  EXPECT_EQ(first.code.entry(), second.code.entry());
  EXPECT_EQ(first.code, ElementIsImpliedIncluded::code());
  EXPECT_EQ(first.docs.data(), second.docs.data());
  EXPECT_EQ(first.source->entry(), ImportExplicitVisibility::info().source->entry());
  EXPECT_EQ(first.source->view(), "norvex");
  // A related code is the accessor's own interned string.
  const ValidationRuleInfo redefinition = RedefinitionConformance::info();
  ASSERT_EQ(redefinition.related_codes.size(), 1u);
  EXPECT_EQ(redefinition.related_codes[0].code, RedefinitionConformance::end_conformance_code());
  EXPECT_EQ(redefinition.related_codes.data(), RedefinitionConformance::info().related_codes.data());
  EXPECT_EQ(MultiplicityRangeBoundResultTypes::bounds_code().view(), "multiplicity-range-bounds");
}

TEST(RuleCatalogue, RelatedCodesInTheirOrder) {
  const auto codes = [](const ValidationRuleInfo& info) {
    std::vector<std::string> out{std::string(info.code.view())};
    for (const auto& related : info.related_codes) out.emplace_back(related.code.view());
    return out;
  };
  EXPECT_EQ(codes(CrossFeatureSemantics::info()),
            (std::vector<std::string>{"feature-cross-feature-specialization", "feature-cross-feature-type",
                                      "feature-crossing-specialization", "feature-end-multiplicity",
                                      "feature-owned-cross-subsetting"}));
  EXPECT_EQ(codes(InvocationExpressionParameterRedefinition::info()),
            (std::vector<std::string>{"invocation-expression-parameter-redefinition",
                                      "invocation-expression-instantiated-type",
                                      "invocation-expression-no-duplicate-parameter-redefinition",
                                      "invocation-expression-owned-features"}));
  EXPECT_EQ(codes(FlowDefinitionConnectionEnds::info()),
            std::vector<std::string>{"flow-connection-definition-connection-ends"});
}

TEST(RuleCatalogue, ARelatedCodeGetsItsOwnSlot) {
  const DocumentationUrlFn urls = &rule_documentation_url;
  const DescribedRule rule(RedefinitionConformance::info(), &urls);
  ASSERT_EQ(rule.documentation_urls().size(), 2u);
  auto doc = testing::new_document();
  testing::ValidationCall call(*doc, rule);
  const auto report = [&](std::optional<DiagnosticCode> code) {
    DiagnosticArgs args;
    args.code = std::move(code);
    call.context.vreport(std::move(args), "m", {});
    return call.reports.all().back();
  };
  const auto end = report(RedefinitionConformance::end_conformance_code());
  EXPECT_EQ(end.code(), "redefinition-end-conformance");
  EXPECT_EQ(end.args.code_description, rule.documentation_urls()[1]);
  const auto main = report(std::nullopt);
  EXPECT_EQ(main.code(), "redefinition-direction-conformance");
  EXPECT_EQ(main.args.code_description, rule.documentation_urls()[0]);
  const auto other = report(std::string_view("subsetting-constant-conformance"));
  EXPECT_EQ(other.code(), "subsetting-constant-conformance");
  EXPECT_EQ(other.args.code_description, rule.documentation_urls()[0]);
  EXPECT_NE(rule.code_info(RedefinitionConformance::end_conformance_code()).docs, rule.info().docs);
}

TEST(RuleCatalogue, MessagesCountTheirArguments) {
  static_assert(detail::placeholder_count("Member name '{}' shadows {}") == 2);
  static_assert(detail::placeholder_count("literal {{braces}} only") == 0);
  static_assert(detail::placeholder_count("{") == -1);
  static_assert(decltype(NamespaceDistinguishability::shadows_member)::argument_count == 2);
  static_assert(decltype(detail::messages::check_at_most_one::first_declared_here)::argument_count == 1);
  EXPECT_EQ(SendActionParameters::missing_inputs.text(),
            "A send action must have at least {} owned input parameters, expected {} more");
  EXPECT_EQ(
      fmt::format(fmt::runtime(std::string_view(CrossFeatureSemantics::end_multiplicity.text())), "[0..1]"),
      "End feature must have a multiplicity of [1..1], not [0..1]");
}

TEST(RuleCatalogue, OptionsAreRuleMembers) {
  EXPECT_FALSE(MultiplicityRangeBoundResultTypes{}.natural_bounds);
  EXPECT_EQ(StandardLibraryPackage{}.severity, DiagnosticSeverity::error);
  EXPECT_TRUE(MultiplicityRangeBoundResultTypes{true}.natural_bounds);
}

}  // namespace
}  // namespace norvex::sysml

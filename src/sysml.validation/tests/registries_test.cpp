#include "sysml.validation/registries.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <shared_mutex>
#include <string>

#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml {
namespace {

using Factory = std::shared_ptr<ValidationRegistryHolder> (*)(const LintOptions*);

struct FactoryCase {
  const char* name;
  Factory make;
  bool sysml;
  bool shared;
};

constexpr std::array<FactoryCase, 4> factories{{
    {"kerml unlocked", &make_kerml_validation_registry_unlocked, false, false},
    {"kerml", &make_kerml_validation_registry, false, true},
    {"sysml unlocked", &make_sysml_validation_registry_unlocked, true, false},
    {"sysml", &make_sysml_validation_registry, true, true},
}};

// The rules a registry of the kind holds given the checks that exist, and their codes.
std::pair<std::size_t, std::size_t> expected_size(bool sysml, bool library_package_off) {
  std::size_t rules = 0;
  std::size_t codes = 0;
  for (const RuleCatalogueEntry& entry : rule_catalogue()) {
    if (!entry.registered) continue;
    if (entry.language == "sysml" && !sysml) continue;
    if (entry.type_rule && sysml) continue;
    if (library_package_off && entry.name == "StandardLibraryPackage") continue;
    ++rules;
    codes += 1 + entry.info().related_codes.size();
  }
  return {rules, codes};
}

bool all_rules_registered() {
  const auto catalogue = rule_catalogue();
  return std::all_of(catalogue.begin(), catalogue.end(), [](const auto& entry) { return entry.registered; });
}

TEST(RegistryFactories, RegisterTheCatalogueRulesWhoseChecksExist) {
  for (const FactoryCase& factory : factories) {
    SCOPED_TRACE(factory.name);
    const auto holder = factory.make(nullptr);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->mutex().mutex_type(), factory.shared ? typeid(std::shared_mutex) : typeid(noop_mutex));
    const auto registry = holder->lock_shared();
    EXPECT_EQ(registry->model_type(), std::type_index(typeid(SysMLTraits)));
    EXPECT_EQ(std::make_pair(registry->rule_count(), registry->code_count()),
              expected_size(factory.sysml, false));
    for (const RuleCatalogueEntry& entry : rule_catalogue()) {
      const bool held = entry.registered && (factory.sysml ? !entry.type_rule : entry.language == "kerml");
      const ValidationRuleInfo info = entry.info();
      const auto rule = registry->find(info.code);
      EXPECT_EQ(rule != nullptr, held) << entry.name;
      if (rule == nullptr) continue;
      for (const auto& related : info.related_codes) EXPECT_EQ(registry->find(related.code), rule);
      // Every code's URL was fixed at registration.
      for (std::size_t i = 0; i < rule->documentation_urls().size(); ++i) {
        EXPECT_FALSE(rule->documentation_urls()[i].empty());
      }
    }
  }
}

TEST(RegistryFactories, TheLibraryPackageSeverityOption) {
  LintOptions off;
  off.standard_library_package = LintSeverity::off;
  const LintOptions absent;
  for (const FactoryCase& factory : factories) {
    SCOPED_TRACE(factory.name);
    const auto without = factory.make(&off);
    EXPECT_EQ(without->unsafe_get().find(StandardLibraryPackage::code()), nullptr);
    EXPECT_EQ(std::make_pair(without->unsafe_get().rule_count(), without->unsafe_get().code_count()),
              expected_size(factory.sysml, true));
    // A null options pointer and a record with every setting absent register the same.
    EXPECT_EQ(factory.make(&absent)->unsafe_get().code_count(),
              factory.make(nullptr)->unsafe_get().code_count());
  }
}

TEST(RegistryFactories, SizesOnceEveryCheckExists) {
  if (!all_rules_registered()) GTEST_SKIP() << "the catalogue still has rules without checks";
  LintOptions off;
  off.standard_library_package = LintSeverity::off;
  const auto size = [](const std::shared_ptr<ValidationRegistryHolder>& holder) {
    return std::make_pair(holder->unsafe_get().rule_count(), holder->unsafe_get().code_count());
  };
  EXPECT_EQ(size(make_kerml_validation_registry(nullptr)), std::make_pair(std::size_t{64}, std::size_t{83}));
  EXPECT_EQ(size(make_sysml_validation_registry(nullptr)),
            std::make_pair(std::size_t{126}, std::size_t{145}));
  EXPECT_EQ(size(make_kerml_validation_registry(&off)), std::make_pair(std::size_t{63}, std::size_t{82}));
  EXPECT_EQ(size(make_sysml_validation_registry(&off)), std::make_pair(std::size_t{125}, std::size_t{144}));
  EXPECT_EQ(make_sysml_validation_registry(nullptr)->unsafe_get().find(TypeOwnedMultiplicity::code()),
            nullptr);
}

TEST(RuleDocumentation, EveryTextGetsAPage) {
  const std::string base(documentation_base_url);
  EXPECT_EQ(rule_documentation_url(StringID("import-explicit-visibility")),
            StringID(base + "/about/rules/import-explicit-visibility.html"));
  EXPECT_EQ(rule_documentation_url(StringID("no such rule")),
            StringID(base + "/about/rules/no such rule.html"));
  const std::string long_code(600, 'x');
  EXPECT_EQ(rule_documentation_url(StringID(long_code)),
            StringID(base + "/about/rules/" + long_code + ".html"));
}

TEST(LintOptions, SettingsAndTheirDefaults) {
  const std::array<std::pair<LintSeverity, std::optional<DiagnosticSeverity>>, 5> severities{{
      {LintSeverity::error, DiagnosticSeverity::error},
      {LintSeverity::warning, DiagnosticSeverity::warning},
      {LintSeverity::information, DiagnosticSeverity::information},
      {LintSeverity::hint, DiagnosticSeverity::hint},
      {LintSeverity::off, std::nullopt},
  }};
  LintOptions options;
  for (const auto& [lint, diagnostic] : severities) {
    EXPECT_EQ(to_diagnostic_severity(lint), diagnostic);
    options.standard_library_package = lint;
    EXPECT_EQ(detail::lint_severity(&options, &LintOptions::standard_library_package), diagnostic);
  }
  EXPECT_EQ(detail::lint_severity(nullptr, &LintOptions::standard_library_package),
            DiagnosticSeverity::error);
  EXPECT_FALSE(detail::lint_flag(nullptr, &LintOptions::multiplicity_range_bound_result_types));
  options.multiplicity_range_bound_result_types = true;
  EXPECT_TRUE(detail::lint_flag(&options, &LintOptions::multiplicity_range_bound_result_types));
  options.multiplicity_range_bound_result_types = false;
  EXPECT_FALSE(detail::lint_flag(&options, &LintOptions::multiplicity_range_bound_result_types));
  const LintOptions absent;
  EXPECT_FALSE(detail::lint_flag(&absent, &LintOptions::multiplicity_range_bound_result_types));
  EXPECT_EQ(detail::lint_severity(&absent, &LintOptions::standard_library_package),
            DiagnosticSeverity::error);
}

}  // namespace
}  // namespace norvex::sysml

#pragma once
// The validation registries of the two languages: `ModelValidationRegistry<SysMLTraits>` (a registry whose
// rules expect SysML model documents, filled through `add_rule`), the registration options `LintOptions`,
// the documentation URL of every rule code, and the four factories that build a filled registry paired
// with its lock (`ValidationRegistryHolder`), KerML or SysML, unlocked or behind a reader-writer lock.
//
// A factory fills its registry before anyone else sees it; afterwards the registry is only walked, under
// the holder's lock taken shared, by any number of threads at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "basic_parser/validation/validation_rule.hpp"
#include "core/shared_mutex.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex {

template <class Traits>
class ModelValidationRegistry;

template <>
class ModelValidationRegistry<sysml::SysMLTraits> : public ValidationRegistry {
 public:
  explicit ModelValidationRegistry(DocumentationUrlFn documentation_url_fn)
      : ValidationRegistry(typeid(sysml::SysMLTraits), std::move(documentation_url_fn)) {}

  // Wraps the rule struct in its adapter (the option, if any, initialises the rule object) and adds it
  // under each of its codes; returns the rule now registered under its main code. Defined with the
  // adapters (sysml.validation/adapters.hpp), which the caller includes.
  template <class Rule, class... Option>
  std::shared_ptr<ValidationRule> add_rule(ValidationRuleInfo info, Option&&... option);
};

}  // namespace norvex

namespace norvex::sysml {

// The severity a lint option gives a rule; `off` leaves the rule out of the registry.
enum class LintSeverity : std::uint8_t { error = 0, warning = 1, information = 2, hint = 3, off = 4 };

std::optional<DiagnosticSeverity> to_diagnostic_severity(LintSeverity severity) noexcept;

// Registration options; a null pointer stands for every setting absent.
struct LintOptions {
  // "lint.standard-library-package": the severity of StandardLibraryPackage (error when absent).
  std::optional<LintSeverity> standard_library_package;
  // "lint.multiplicity-range-bound-result-types": check multiplicity bounds against naturals instead of
  // integers (false when absent).
  std::optional<bool> multiplicity_range_bound_result_types;
};

using ValidationRegistryHolder = SharedMutex<ModelValidationRegistry<SysMLTraits>, SharedMutexRef>;

// Every KerML rule.
std::shared_ptr<ValidationRegistryHolder> make_kerml_validation_registry_unlocked(const LintOptions* options);
std::shared_ptr<ValidationRegistryHolder> make_kerml_validation_registry(const LintOptions* options);
// The KerML rules less the seven type rules, then every SysML rule.
std::shared_ptr<ValidationRegistryHolder> make_sysml_validation_registry_unlocked(const LintOptions* options);
std::shared_ptr<ValidationRegistryHolder> make_sysml_validation_registry(const LintOptions* options);

// Where the rule documentation lives; each code's page is "/about/rules/{code}.html" below it.
inline constexpr std::string_view documentation_base_url = "https://norvex.dev";

// The documentation page of a rule code; engaged for every text, a rule's code or not.
std::optional<StringID> rule_documentation_url(const StringID& code);

// The registration sequences of the catalogue (generated): every checked KerML rule in catalogue order,
// the type rules left out when `skip_type_rules`; every checked SysML rule in catalogue order.
void register_kerml_rules(ModelValidationRegistry<SysMLTraits>& registry, const LintOptions* options,
                          bool skip_type_rules);
void register_sysml_rules(ModelValidationRegistry<SysMLTraits>& registry);

namespace detail {

// A flag setting: false when the options or the setting are absent.
bool lint_flag(const LintOptions* options, std::optional<bool> LintOptions::*setting) noexcept;
// A severity setting: error when absent, none when off.
std::optional<DiagnosticSeverity> lint_severity(const LintOptions* options,
                                                std::optional<LintSeverity> LintOptions::*setting) noexcept;

}  // namespace detail

}  // namespace norvex::sysml

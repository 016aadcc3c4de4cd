#include "sysml.validation/registries.hpp"

#include <fmt/format.h>

#include <shared_mutex>

namespace norvex::sysml {
namespace {

// The registry together with its lock, in one allocation; never copied or moved once made.
template <class M>
struct ProtectedValidationRegistry {
  ProtectedValidationRegistry()
      : registry(ModelValidationRegistry<SysMLTraits>(&rule_documentation_url), SharedMutexRef(mutex)) {}
  ProtectedValidationRegistry(const ProtectedValidationRegistry&) = delete;
  ProtectedValidationRegistry& operator=(const ProtectedValidationRegistry&) = delete;

  ValidationRegistryHolder registry;
  M mutex;
};

// Registration runs before the registry is shared and takes no lock; an exception leaves with the
// partly filled registry destroyed.
template <class M>
std::shared_ptr<ValidationRegistryHolder> make_registry(const LintOptions* options, bool sysml) {
  auto holder = std::make_shared<ProtectedValidationRegistry<M>>();
  ModelValidationRegistry<SysMLTraits>& registry = holder->registry.unsafe_get();
  register_kerml_rules(registry, options, sysml);
  if (sysml) register_sysml_rules(registry);
  return std::shared_ptr<ValidationRegistryHolder>(holder, &holder->registry);
}

}  // namespace

std::optional<DiagnosticSeverity> to_diagnostic_severity(LintSeverity severity) noexcept {
  switch (severity) {
    case LintSeverity::error:
      return DiagnosticSeverity::error;
    case LintSeverity::warning:
      return DiagnosticSeverity::warning;
    case LintSeverity::information:
      return DiagnosticSeverity::information;
    case LintSeverity::hint:
      return DiagnosticSeverity::hint;
    case LintSeverity::off:
      break;
  }
  return std::nullopt;
}

std::shared_ptr<ValidationRegistryHolder> make_kerml_validation_registry_unlocked(
    const LintOptions* options) {
  return make_registry<noop_mutex>(options, false);
}

std::shared_ptr<ValidationRegistryHolder> make_kerml_validation_registry(const LintOptions* options) {
  return make_registry<std::shared_mutex>(options, false);
}

std::shared_ptr<ValidationRegistryHolder> make_sysml_validation_registry_unlocked(
    const LintOptions* options) {
  return make_registry<noop_mutex>(options, true);
}

std::shared_ptr<ValidationRegistryHolder> make_sysml_validation_registry(const LintOptions* options) {
  return make_registry<std::shared_mutex>(options, true);
}

std::optional<StringID> rule_documentation_url(const StringID& code) {
  fmt::basic_memory_buffer<char, 500> url;
  fmt::format_to(std::back_inserter(url), "{}/about/rules/{}.html", documentation_base_url, code.view());
  return StringID(std::string_view(url.data(), url.size()));
}

namespace detail {

bool lint_flag(const LintOptions* options, std::optional<bool> LintOptions::*setting) noexcept {
  return options != nullptr && (options->*setting).value_or(false);
}

std::optional<DiagnosticSeverity> lint_severity(const LintOptions* options,
                                                std::optional<LintSeverity> LintOptions::*setting) noexcept {
  if (options == nullptr || !(options->*setting).has_value()) return DiagnosticSeverity::error;
  return to_diagnostic_severity(*(options->*setting));
}

}  // namespace detail

}  // namespace norvex::sysml

#include "sysml.validation/rule_info.hpp"

namespace norvex::sysml::detail {

ValidationRuleInfo make_rule_info(const StringID& code, DiagnosticSeverity severity, ValidationTiming timing,
                                  std::span<const ValidationRuleCode> related_codes, std::string_view docs) {
  return ValidationRuleInfo{code, rule_source(), severity, timing, std::nullopt, related_codes, docs};
}

}  // namespace norvex::sysml::detail

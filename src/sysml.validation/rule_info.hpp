#pragma once
// How every catalogue rule builds its description: the shared source word and the record builder that the
// generated info builders call.

#include <span>
#include <string_view>

#include "basic_parser/validation/validation_rule.hpp"

namespace norvex::sysml::detail {

// The source word of every rule's diagnostics, interned once for all rules on first use and released at
// exit (generated from the catalogue's defaults).
const StringID& rule_source();

// A fresh record holding one more reference on the code and on the shared source; no URL of its own.
ValidationRuleInfo make_rule_info(const StringID& code, DiagnosticSeverity severity, ValidationTiming timing,
                                  std::span<const ValidationRuleCode> related_codes, std::string_view docs);

}  // namespace norvex::sysml::detail

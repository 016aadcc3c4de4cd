#pragma once
// Runs validation rules over model documents for the tests: a context with a recording reporter, and a
// description record for rules made in a test.

#include <fmt/format.h>

#include <memory_resource>
#include <stop_token>
#include <string>
#include <vector>

#include "basic_parser/validation/validation_context.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.validation/validation_data.hpp"

namespace norvex::sysml::testing {

struct Reported {
  Ref<BasicDocument> document;
  DiagnosticArgs args;
  std::string message;

  std::string code() const { return args.code ? std::string(code_text(*args.code)) : std::string(); }
};

class Reports {
 public:
  ValidationReporter reporter() noexcept { return ValidationReporter{this, &record}; }
  std::vector<Reported>& all() noexcept { return reported_; }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& r : reported_) out.push_back(r.message);
    return out;
  }

 private:
  static void record(void* self, Ref<BasicDocument> document, DiagnosticArgs& args, fmt::string_view format,
                     fmt::format_args arguments) {
    static_cast<Reports*>(self)->reported_.push_back(
        {std::move(document), std::move(args), fmt::vformat(format, arguments)});
  }

  std::vector<Reported> reported_;
};

inline ValidationRuleInfo test_info(std::string_view code) {
  return ValidationRuleInfo{StringID(code),
                            StringID("norvex"),
                            DiagnosticSeverity::error,
                            ValidationTiming::OnType,
                            std::nullopt,
                            {},
                            "\n        This checks that a test passes.\n      "};
}

// One validation call: a context over the document that runs `rule` and records what it reports.
struct ValidationCall {
  ValidationCall(BasicDocument& document, const ValidationRule& rule, std::stop_token stop = {},
                 ValidationDataRef data = ValidationDataRef(empty_data()))
      : context(Ref<BasicDocument>(document), ValidationTiming::OnType, reports.reporter(), std::move(stop),
                data, std::pmr::get_default_resource()) {
    context.set_rule(rule);
  }

  static const ValidationData& empty_data() {
    static const ValidationData data;
    return data;
  }

  Reports reports;
  BasicValidationContext context;
};

}  // namespace norvex::sysml::testing

#include "basic_parser/validation/validation_context.hpp"

#include <exception>
#include <utility>
#include <variant>

#include "basic_parser/ast_node.hpp"

namespace norvex {

BasicValidationContext::BasicValidationContext(Ref<BasicDocument> document, ValidationTiming timing,
                                               ValidationReporter reporter, std::stop_token stop_token,
                                               ValidationDataRef data,
                                               std::pmr::memory_resource* memory_resource) noexcept
    : timing_(timing),
      document_(std::move(document)),
      reporter_(reporter),
      stop_token_(std::move(stop_token)),
      data_(data),
      memory_resource_(memory_resource) {}

const ValidationRule& BasicValidationContext::running_rule() const {
  NORVEX_PRECONDITION(rule_ != nullptr, "No validation rule is running");
  return *rule_;
}

const ValidationRuleInfo& BasicValidationContext::rule_info() const { return running_rule().info(); }

ValidationRuleCode BasicValidationContext::code_info(const StringID& code) const {
  return running_rule().code_info(code);
}

ValidationRuleCode BasicValidationContext::code_info(std::string_view code) const {
  return running_rule().code_info(code);
}

std::pmr::polymorphic_allocator<> BasicValidationContext::memory_resource() const noexcept {
  if (memory_resource_ == nullptr) [[unlikely]]
    std::terminate();
  return std::pmr::polymorphic_allocator<>(memory_resource_);
}

bool assert_diagnostic_args(const DiagnosticArgs& args, const BasicDocument& document) noexcept {
  return std::visit(
      [&](const auto& segment) {
        using Segment = std::decay_t<decltype(segment)>;
        if constexpr (std::is_same_v<Segment, DocumentSegment>) {
          return true;
        } else {
          return segment.node != nullptr && segment.node->document() == &document;
        }
      },
      args.segment);
}

void BasicValidationContext::vreport(DiagnosticArgs&& args, fmt::string_view format,
                                     fmt::format_args arguments) const {
  const ValidationRule& rule = running_rule();
  // An absent or empty code names the rule's main code; any other code stays as written and only chooses
  // the documentation URL. A valueless code raises std::bad_variant_access.
  const bool names_main_code =
      !args.code.has_value() || (std::holds_alternative<std::string_view>(*args.code) &&
                                 std::get<std::string_view>(*args.code).empty());
  if (names_main_code) args.code.emplace(rule.info().code);
  ValidationRuleCode code = std::visit([&](const auto& value) { return rule.code_info(value); }, *args.code);
  if (!args.code_description.has_value() && code.href.has_value())
    args.code_description = std::move(code.href);
  if (!args.source.has_value() && rule.info().source.has_value()) args.source = rule.info().source;
  NORVEX_POSTCONDITION(assert_diagnostic_args(args, this->document_ref()),
                       "Invalid diagnostic - segment node is from another document");
  reporter_.report(reporter_.context, document_, args, format, arguments);
}

}  // namespace norvex

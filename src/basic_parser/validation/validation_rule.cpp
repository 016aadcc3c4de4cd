#include "basic_parser/validation/validation_rule.hpp"

#include <utility>

namespace norvex {
namespace {

StringID documentation_url(const StringID& code, const std::optional<StringID>& own,
                           const DocumentationUrlFn* function) {
  if (own.has_value() && !own->empty()) return *own;
  if (function != nullptr && *function) {
    if (std::optional<StringID> url = (*function)(code)) return *std::move(url);
  }
  return StringID{};
}

bool is_main_code(const StringID& key, const ValidationRule& rule) noexcept {
  return rule.info().code == key;
}

}  // namespace

ValidationRule::ValidationRule(ValidationRuleInfo info, const NodeFilter& node_filter,
                               const DocumentationUrlFn* documentation_url_fn)
    : info_(std::move(info)), node_filter_(node_filter) {
  documentation_urls_.reserve(info_.related_codes.size() + 1);
  documentation_urls_.push_back(documentation_url(info_.code, info_.href, documentation_url_fn));
  for (const ValidationRuleCode& related : info_.related_codes) {
    documentation_urls_.push_back(documentation_url(related.code, related.href, documentation_url_fn));
  }
}

ValidationRule::~ValidationRule() = default;

ValidationRuleCode ValidationRule::code_at(std::size_t slot) const {
  const StringID& url = documentation_urls_[slot];
  std::optional<StringID> href = url.empty() ? std::nullopt : std::optional<StringID>(url);
  if (slot == 0) return {info_.code, std::move(href), info_.docs};
  const ValidationRuleCode& related = info_.related_codes[slot - 1];
  return {related.code, std::move(href), related.docs};
}

ValidationRuleCode ValidationRule::code_info(const StringID& code) const {
  for (std::size_t i = 0; i < info_.related_codes.size(); ++i) {
    if (info_.related_codes[i].code == code) return code_at(i + 1);
  }
  return code_at(0);
}

ValidationRuleCode ValidationRule::code_info(std::string_view code) const {
  for (std::size_t i = 0; i < info_.related_codes.size(); ++i) {
    if (info_.related_codes[i].code.view() == code) return code_at(i + 1);
  }
  return code_at(0);
}

ValidationRegistry::ValidationRegistry(const std::type_info& model_type,
                                       DocumentationUrlFn documentation_url_fn)
    : model_type_(model_type), documentation_url_fn_(std::move(documentation_url_fn)) {}

ValidationRegistry::~ValidationRegistry() = default;

std::shared_ptr<ValidationRule> ValidationRegistry::add(std::shared_ptr<ValidationRule> rule) {
  ++version_;
  const StringID main_code = rule->info().code;
  std::shared_ptr<ValidationRule> stored = rules_.try_emplace(main_code, std::move(rule)).first->second;
  for (const ValidationRuleCode& related : stored->info().related_codes) {
    rules_.try_emplace(related.code, stored);
  }
  return stored;
}

std::shared_ptr<ValidationRule> ValidationRegistry::find(const StringID& code) const {
  const auto it = rules_.find(code);
  return it == rules_.end() ? nullptr : it->second;
}

bool ValidationRegistry::erase(const StringID& code) {
  const auto it = rules_.find(code);
  if (it == rules_.end() || !is_main_code(it->first, *it->second)) return false;
  rules_.erase(it);
  ++version_;
  return true;
}

std::size_t ValidationRegistry::rule_count() const noexcept {
  std::size_t count = 0;
  for (const auto& [code, rule] : rules_) count += is_main_code(code, *rule) ? 1 : 0;
  return count;
}

void ValidationRegistry::visit(ValidationExecutor& executor) const {
  if (executor.timing == ValidationTiming::Never) return;
  for (const auto& [code, entry] : rules_) {
    if (!is_main_code(code, *entry)) continue;
    if (static_cast<std::uint8_t>(entry->info().timing) > static_cast<std::uint8_t>(executor.timing))
      continue;
    executor.visit(entry);
  }
}

}  // namespace norvex

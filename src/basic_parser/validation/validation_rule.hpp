#pragma once
// Validation rules, independent of any language: the description of a rule (`ValidationRuleInfo`), the
// rule base class with its metaclass filter and one documentation URL per code, the registry that maps
// every code of every rule to its rule, and the visitor of the registry walk (`ValidationExecutor`).
//
// A registry is filled once and then only walked; it takes no lock of its own (its holder pairs it with
// one). Rules are immutable after construction and shared: the registry holds one pointer per code and
// the walk hands further copies to the executor, so a collected rule outlives its removal.

#include <bitset>
#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <typeindex>
#include <typeinfo>

#include "basic_parser/diagnostic.hpp"
#include "core/string_id.hpp"

namespace norvex {

class BasicValidationContext;

// Both the cost class of a rule and the threshold of a run: a run admits the rules whose timing is not
// above its own, and a run at `Never` admits none.
enum class ValidationTiming : std::uint8_t { OnType = 0, OnSave = 1, Manual = 2, Never = 3 };

// A code of a rule with its documentation URL and docstring; also the answer of a code lookup.
struct ValidationRuleCode {
  StringID code;
  std::optional<StringID> href;
  std::string_view docs;
};

// The description of a rule, built by the rule's `info()`. The related codes and the docstrings are
// static data of the rule; the record does not own them.
struct ValidationRuleInfo {
  StringID code;
  std::optional<StringID> source;
  DiagnosticSeverity severity = DiagnosticSeverity::error;
  ValidationTiming timing = ValidationTiming::OnType;
  std::optional<StringID> href;
  std::span<const ValidationRuleCode> related_codes;
  std::string_view docs;
  // 1: the rule runs in each document's own validation task; any other value: in the final validation
  // step, one document after another.
  std::uint8_t run_mode = 1;
};

// Maps a code to its documentation URL; may be empty.
using DocumentationUrlFn = std::function<std::optional<StringID>(const StringID&)>;

class ValidationRule {
 public:
  // One bit per metaclass identifier byte.
  using NodeFilter = std::bitset<256>;

  // Fills one documentation URL per code (main code first): the code's own URL when it has a non-empty
  // one, else what the function gives for the code, else the empty text.
  ValidationRule(ValidationRuleInfo info, const NodeFilter& node_filter,
                 const DocumentationUrlFn* documentation_url_fn);
  virtual ~ValidationRule();
  ValidationRule(const ValidationRule&) = delete;
  ValidationRule& operator=(const ValidationRule&) = delete;

  const ValidationRuleInfo& info() const noexcept { return info_; }
  const NodeFilter& node_filter() const noexcept { return node_filter_; }
  // Slot 0 for the main code, then one per related code; the empty text where there is no URL.
  std::span<const StringID> documentation_urls() const noexcept { return documentation_urls_; }

  // The related code equal to `code` (by identity, or by text), with its URL and docs; the main code
  // with its URL and docs for any other key, the main code itself included.
  ValidationRuleCode code_info(const StringID& code) const;
  ValidationRuleCode code_info(std::string_view code) const;

  // Runs the rule over the context's document.
  void validate(const BasicValidationContext& context) const { vvalidate(context); }
  // The rule object when `type` is the rule's own type, else null.
  virtual const void* target(const std::type_info& type) const noexcept = 0;

 private:
  virtual void vvalidate(const BasicValidationContext& context) const = 0;
  ValidationRuleCode code_at(std::size_t slot) const;

  ValidationRuleInfo info_;
  NodeFilter node_filter_;
  boost::container::small_vector<StringID, 4> documentation_urls_;
};

// The visitor of a registry walk: receives each admitted rule once.
class ValidationExecutor {
 public:
  explicit ValidationExecutor(ValidationTiming timing) noexcept : timing(timing) {}
  virtual ~ValidationExecutor() = default;

  virtual void visit(std::shared_ptr<ValidationRule> rule) = 0;

  // The highest rule timing to admit.
  ValidationTiming timing;
};

class ValidationRegistry {
 public:
  using Map = boost::unordered_flat_map<StringID, std::shared_ptr<ValidationRule>, std::hash<StringID>>;

  ValidationRegistry(const std::type_info& model_type, DocumentationUrlFn documentation_url_fn);
  ValidationRegistry(ValidationRegistry&&) noexcept = default;
  ValidationRegistry& operator=(ValidationRegistry&&) noexcept = default;
  virtual ~ValidationRegistry();

  // Registers the rule under each of its codes that has no entry yet and returns the rule now stored
  // under its main code: the first rule registered under a code wins. Counts as a change either way.
  std::shared_ptr<ValidationRule> add(std::shared_ptr<ValidationRule> rule);
  // The rule stored under a main or related code; null when there is none.
  std::shared_ptr<ValidationRule> find(const StringID& code) const;
  // Removes the entry of a main code (the entries of its related codes stay); false for a related code
  // or an unknown one.
  bool erase(const StringID& code);

  // Every entry, in the map's order.
  Map::const_iterator begin() const noexcept { return rules_.begin(); }
  Map::const_iterator end() const noexcept { return rules_.end(); }
  std::size_t code_count() const noexcept { return rules_.size(); }
  // The entries under main codes: each registered rule once.
  std::size_t rule_count() const noexcept;

  // Hands each admitted rule once to the executor, in the map's order (not registration order).
  void visit(ValidationExecutor& executor) const;

  std::uint64_t version() const noexcept { return version_; }
  std::type_index model_type() const noexcept { return model_type_; }
  const DocumentationUrlFn& documentation_url_fn() const noexcept { return documentation_url_fn_; }

 private:
  Map rules_;
  std::uint64_t version_ = 0;
  std::type_index model_type_;
  // Declared last, so destroyed before the rules.
  DocumentationUrlFn documentation_url_fn_;
};

}  // namespace norvex

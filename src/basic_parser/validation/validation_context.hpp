#pragma once
// BasicValidationContext: what one run of a list of rules over one document carries (the rule being
// run, the run's timing, the document, the reporter, the stop token, the run's data and scratch memory),
// and `vreport`, through which every rule reports: it completes each diagnostic from the running rule
// (code, documentation URL, source) and refuses a diagnostic placed in another document.
//
// A context is used by one thread at a time; worker threads run rules concurrently, each with its own
// context. The reporter is called on the thread that runs the rule.

#include <fmt/format.h>

#include <memory_resource>
#include <source_location>
#include <stop_token>
#include <string_view>
#include <typeinfo>

#include "basic_parser/diagnostic.hpp"
#include "basic_parser/document.hpp"
#include "basic_parser/validation/validation_rule.hpp"
#include "core/contract.hpp"
#include "core/intrusive_refcount.hpp"

namespace norvex {

// Receives each completed diagnostic with a new reference to the document, which it takes over.
struct ValidationReporter {
  using Report = void (*)(void* context, Ref<BasicDocument> document, DiagnosticArgs& args,
                          fmt::string_view format, fmt::format_args arguments);
  void* context = nullptr;
  Report report = nullptr;
};

// A type-erased reference to the data of a run: the object's address and its exact type.
class ValidationDataRef {
 public:
  ValidationDataRef() noexcept = default;
  template <class T>
  explicit ValidationDataRef(const T& data) noexcept : pointer_(&data), type_(&typeid(T)) {}

  const void* pointer() const noexcept { return pointer_; }
  // The type of the referenced object; `void` when there is none.
  const std::type_info& type() const noexcept { return type_ != nullptr ? *type_ : typeid(void); }
  template <class T>
  bool holds() const noexcept {
    return type_ != nullptr && *type_ == typeid(T);
  }
  // The object as a `T`; any other type is a fatal contract failure.
  template <class T>
  const T& get(std::source_location location = std::source_location::current()) const {
    if (!holds<T>()) [[unlikely]]
      detail::raise_invalid_cast(type(), typeid(T), location);
    return *static_cast<const T*>(pointer_);
  }

 private:
  const void* pointer_ = nullptr;
  const std::type_info* type_ = nullptr;
};

class BasicValidationContext {
 public:
  BasicValidationContext(Ref<BasicDocument> document, ValidationTiming timing, ValidationReporter reporter,
                         std::stop_token stop_token, ValidationDataRef data,
                         std::pmr::memory_resource* memory_resource) noexcept;

  BasicDocument* document() const noexcept { return document_.get(); }
  const BasicDocument& document_ref() const noexcept { return *document_; }

  // False when the token has no stop state.
  bool stop_requested() const noexcept { return stop_token_.stop_requested(); }
  bool stop_possible() const noexcept { return stop_token_.stop_possible(); }

  // Makes `rule` the rule being run; the validation stage calls it before each rule.
  void set_rule(const ValidationRule& rule) noexcept { rule_ = &rule; }
  const ValidationRule* rule() const noexcept { return rule_; }
  // The description of the rule being run; a context without one is a broken contract.
  const ValidationRuleInfo& rule_info() const;
  ValidationRuleCode code_info(const StringID& code) const;
  ValidationRuleCode code_info(std::string_view code) const;

  ValidationTiming timing() const noexcept { return timing_; }
  const ValidationDataRef& data() const noexcept { return data_; }
  // An allocator over the run's scratch memory; a context without one ends the process.
  std::pmr::polymorphic_allocator<> memory_resource() const noexcept;

  // Completes and reports one diagnostic: an absent or empty code becomes the rule's main code; the
  // documentation URL of the code (looked up among the rule's codes, the main one's for an unknown code)
  // and the rule's source fill what the diagnostic leaves unset. A segment given by a node of another
  // document is a fatal contract failure; an explicit segment is not checked.
  void vreport(DiagnosticArgs&& args, fmt::string_view format, fmt::format_args arguments) const;

 private:
  const ValidationRule& running_rule() const;

  const ValidationRule* rule_ = nullptr;
  ValidationTiming timing_;
  Ref<BasicDocument> document_;
  ValidationReporter reporter_;
  std::stop_token stop_token_;
  ValidationDataRef data_;
  std::pmr::memory_resource* memory_resource_;
};

// Whether the node that places the diagnostic, if any, belongs to `document`.
bool assert_diagnostic_args(const DiagnosticArgs& args, const BasicDocument& document) noexcept;

}  // namespace norvex

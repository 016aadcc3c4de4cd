#pragma once
// ValidationContext<SysMLTraits>: the typed view of a `BasicValidationContext` that the SysML rule checks
// receive, a small handle passed by value. It gives the document as a model document, the run's
// `ValidationData` (a context holding data of another type is a fatal contract failure), and `report`,
// which takes a catalogue message and exactly as many arguments as the message declares.

#include <fmt/core.h>

#include <memory_resource>
#include <utility>

#include "basic_parser/validation/validation_context.hpp"
#include "sysml.model/document.hpp"
#include "sysml.validation/message.hpp"
#include "sysml.validation/validation_data.hpp"

namespace norvex {

template <class Traits>
class ValidationContext;

template <>
class ValidationContext<sysml::SysMLTraits> {
 public:
  using M = sysml::SysMLTraits;

  explicit ValidationContext(const BasicValidationContext& base) noexcept : base_(&base) {}

  const BasicValidationContext& base() const noexcept { return *base_; }
  // The document under validation; `assert_document_type` has established that it is a model document.
  const sysml::GeneratedDocument& document() const noexcept {
    return static_cast<const sysml::GeneratedDocument&>(base_->document_ref());
  }
  const sysml::ValidationData& data() const { return base_->data().get<sysml::ValidationData>(); }
  bool stop_requested() const noexcept { return base_->stop_requested(); }
  std::pmr::polymorphic_allocator<> memory_resource() const noexcept { return base_->memory_resource(); }
  const ValidationRuleInfo& rule_info() const { return base_->rule_info(); }

  void vreport(DiagnosticArgs&& args, fmt::string_view format, fmt::format_args arguments) const {
    base_->vreport(std::move(args), format, arguments);
  }
  template <std::size_t N, class... Args>
  void report(DiagnosticArgs args, const sysml::Message<N>& message, Args&&... arguments) const {
    static_assert(sizeof...(Args) == N, "a report passes as many arguments as its message declares");
    base_->vreport(std::move(args), message.format(), fmt::make_format_args(arguments...));
  }

  // A document of another model type is a fatal contract failure.
  void assert_document_type() const {
    const BasicDocument& document = base_->document_ref();
    NORVEX_POSTCONDITION(typeid(M) == document.model_type());
  }

 private:
  const BasicValidationContext* base_;
};

}  // namespace norvex

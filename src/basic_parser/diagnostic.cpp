#include "basic_parser/diagnostic.hpp"

#include <utility>

#include "basic_parser/ast_node.hpp"
#include "core/text.hpp"

namespace norvex {

std::string_view code_text(const DiagnosticCode& code) noexcept {
  if (const auto* text = std::get_if<std::string_view>(&code)) return *text;
  return std::get<StringID>(code).view();
}

bool operator==(const DiagnosticRelatedInformation& a, const DiagnosticRelatedInformation& b) {
  return a.uri == b.uri && a.segment == b.segment && a.message == b.message && a.depth == b.depth &&
         a.document == b.document && a.mutual == b.mutual;
}

namespace {

// Codes are equal by their text, however each is stored: a diagnostic copied into Python interns the
// static code text of the native one, and the two must still compare equal.
bool same_code(const std::optional<DiagnosticCode>& a, const std::optional<DiagnosticCode>& b) noexcept {
  if (!a || !b) return a.has_value() == b.has_value();
  if (a->index() == 1 && b->index() == 1) return std::get<StringID>(*a) == std::get<StringID>(*b);
  return code_text(*a) == code_text(*b);
}

}  // namespace

bool operator==(const Diagnostic& a, const Diagnostic& b) {
  return a.segment == b.segment && same_code(a.code, b.code) && a.message == b.message &&
         a.severity == b.severity && a.tags == b.tags && a.code_description == b.code_description &&
         a.source == b.source && a.related_information == b.related_information;
}

DocumentSegment resolve_segment(const SegmentSource& source) {
  struct Resolve {
    DocumentSegment operator()(const DocumentSegment& segment) const { return segment; }
    DocumentSegment operator()(const NodeSegmentSource& s) const {
      return s.node != nullptr ? DocumentSegment::from_node(*s.node) : DocumentSegment{};
    }
    DocumentSegment operator()(const NodeFieldSegmentSource& s) const {
      return s.node != nullptr ? DocumentSegment::from_node_field(*s.node, s.field, s.index)
                               : DocumentSegment{};
    }
    DocumentSegment operator()(const NodeSymbolSegmentSource& s) const {
      return s.node != nullptr ? DocumentSegment::from_node_symbol(*s.node, s.symbol, s.index)
                               : DocumentSegment{};
    }
  };
  return std::visit(Resolve{}, source);
}

Diagnostic DiagnosticArgs::to_diagnostic(fmt::string_view format, fmt::format_args arguments) {
  Diagnostic diagnostic;
  diagnostic.segment = resolve_segment(segment);
  diagnostic.code = code;
  // Messages quote names and source text, which may hold bytes of another encoding.
  diagnostic.message = fmt::vformat(format, arguments);
  escape_invalid_utf8(diagnostic.message);
  diagnostic.severity = severity;
  diagnostic.tags = tags;
  if (code_description) diagnostic.code_description = CodeDescription{*code_description};
  diagnostic.source = source;
  diagnostic.related_information = std::move(related_information);
  for (DiagnosticRelatedInformation& entry : diagnostic.related_information)
    escape_invalid_utf8(entry.message);
  diagnostic.data = std::move(data);
  return diagnostic;
}

DiagnosticReporter DiagnosticList::reporter() noexcept {
  return DiagnosticReporter{this, [](void* context, const DiagnosticContext&, DiagnosticArgs& args,
                                     fmt::string_view format, fmt::format_args arguments) {
                              static_cast<DiagnosticList*>(context)->push(args, format, arguments);
                            }};
}

}  // namespace norvex

#pragma once
// Diagnostics: `DiagnosticArgs`, the record in which a builder, a linker or a rule describes one problem
// (where, which code, how severe, related places), its converted form `Diagnostic` with the formatted
// message, and the reporter protocol through which a build emits them. A reporter receives the message's
// format string and type-erased arguments, so a reporter that drops a diagnostic never formats it.
// Severities follow the Language Server Protocol: 1 error, 2 warning, 3 information, 4 hint.

#include <fmt/format.h>

#include <boost/json/value.hpp>
#include <boost/url/url.hpp>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "basic_parser/document_segment.hpp"
#include "core/string_id.hpp"
#include "fs/function_ref.hpp"

namespace norvex {

class BasicAstNode;
class BasicDocument;

enum class DiagnosticSeverity : std::uint8_t { error = 1, warning = 2, information = 3, hint = 4 };

// Bits of `DiagnosticArgs::tags` and `Diagnostic::tags`.
enum DiagnosticTag : std::uint8_t { unnecessary_tag = 1, deprecated_tag = 2 };

// A kebab-case code: a text of static lifetime or an interned string.
using DiagnosticCode = std::variant<std::string_view, StringID>;

std::string_view code_text(const DiagnosticCode& code) noexcept;

// The address of a page documenting the code.
struct CodeDescription {
  StringID href;
  friend bool operator==(const CodeDescription&, const CodeDescription&) = default;
};

// A related message and place, possibly in another document. `depth` nests the entries: 0 for a note on
// the diagnostic, one more for each level below the entry before.
struct DiagnosticRelatedInformation {
  boost::urls::url uri;
  DocumentSegment segment;
  std::string message;
  std::uint8_t depth = 0;
  // The document holding the related place, when the reporter knows it (not owned), and whether the
  // dependency that the validation records through it is mutual.
  const BasicDocument* document = nullptr;
  bool mutual = false;

  friend bool operator==(const DiagnosticRelatedInformation&, const DiagnosticRelatedInformation&);
};

using DiagnosticData = std::function<boost::json::value()>;

struct Diagnostic {
  DocumentSegment segment;
  std::optional<DiagnosticCode> code;
  std::string message;
  DiagnosticSeverity severity = DiagnosticSeverity::error;
  std::uint8_t tags = 0;
  std::optional<CodeDescription> code_description;
  std::optional<StringID> source;
  std::vector<DiagnosticRelatedInformation> related_information;
  // Ignored by equality.
  DiagnosticData data;

  // Segments, codes (by their text, whether static or interned),
  // messages, severities, tags, code descriptions, sources and related information pairwise.
  friend bool operator==(const Diagnostic&, const Diagnostic&);
};

// Where a diagnostic applies, resolved into a segment when it is converted.
struct NodeSegmentSource {
  const BasicAstNode* node;
};
struct NodeFieldSegmentSource {
  const BasicAstNode* node;
  std::string_view field;
  std::uint32_t index;
};
struct NodeSymbolSegmentSource {
  const BasicAstNode* node;
  std::string_view symbol;
  std::uint32_t index;
};
using SegmentSource =
    std::variant<DocumentSegment, NodeSegmentSource, NodeFieldSegmentSource, NodeSymbolSegmentSource>;

DocumentSegment resolve_segment(const SegmentSource& source);

struct DiagnosticArgs {
  SegmentSource segment;
  std::optional<DiagnosticCode> code;
  DiagnosticSeverity severity = DiagnosticSeverity::error;
  std::uint8_t tags = 0;
  std::optional<StringID> code_description;
  std::optional<StringID> source;
  std::vector<DiagnosticRelatedInformation> related_information;
  DiagnosticData data;

  // Formats the message and moves the related information and the data out of the arguments.
  Diagnostic to_diagnostic(fmt::string_view format, fmt::format_args arguments);
};

// What a reporter needs of the diagnosed document: its file name (empty: "<source>"), its text (may be
// empty), and a hook that is offered every related entry with a printer that shows the entry with the
// source text of the entry's document. The default hook prints nothing, so entries are shown without
// their source.
using RelatedPrinter = fs::FunctionRef<void(std::string_view source)>;
using RelatedSourceHook = void (*)(const void* context, const DiagnosticRelatedInformation& entry,
                                   RelatedPrinter printer);

struct DiagnosticContext {
  std::string_view file_name;
  std::string_view text;
  RelatedSourceHook related_source = nullptr;
  const void* hook_context = nullptr;
};

// The reporter of a build: called with the source, the arguments, and the message's format and arguments.
struct DiagnosticReporter {
  using Report = void (*)(void* context, const DiagnosticContext& source, DiagnosticArgs& args,
                          fmt::string_view format, fmt::format_args arguments);
  void* context = nullptr;
  Report report = nullptr;

  void operator()(const DiagnosticContext& source, DiagnosticArgs& args, fmt::string_view format,
                  fmt::format_args arguments) const {
    report(context, source, args, format, arguments);
  }
};

// A list that converted diagnostics are appended to.
class DiagnosticList {
 public:
  void push(DiagnosticArgs& args, fmt::string_view format, fmt::format_args arguments) {
    diagnostics_.push_back(args.to_diagnostic(format, arguments));
  }
  std::vector<Diagnostic>& diagnostics() noexcept { return diagnostics_; }
  const std::vector<Diagnostic>& diagnostics() const noexcept { return diagnostics_; }

  // A reporter that appends to this list.
  DiagnosticReporter reporter() noexcept;

 private:
  std::vector<Diagnostic> diagnostics_;
};

}  // namespace norvex

#pragma once
// The text form of diagnostics: a header line ("file:line:column: severity (code): message"), the source
// lines that the segment covers with their numbers and an underline beneath the covered text (widths by
// core's display width), optional ANSI colours, and tree glyphs that show how related information nests.
// A list of diagnostics is written with each diagnostic's related entries below it as an indented tree.

#include <fmt/format.h>

#include <bitset>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "basic_parser/diagnostic.hpp"

namespace norvex {

enum class TreeDrawing : std::uint8_t { No = 0, Ascii = 1, Unicode = 2 };

struct DiagnosticFormatOptions {
  // Levels of indentation, each `tab_size` columns wide; `tab_size` is also a tab's width in underlines.
  std::uint8_t indent = 0;
  std::uint8_t tab_size = 4;
  char underline = '^';
  bool colours = false;
  TreeDrawing draw_tree = TreeDrawing::No;
};

// One diagnostic or related entry to render. `mask` bit i: the tree line at nesting level i continues
// below this entry.
struct DiagnosticFormatRequest {
  DocumentSegment segment;
  std::optional<std::uint8_t> severity;
  std::string_view code;
  std::string_view message;
  std::string_view source;
  std::string_view file_name;
  std::uint8_t indent = 0;
  std::uint8_t tab_size = 4;
  char underline = '^';
  bool colours = false;
  TreeDrawing draw_tree = TreeDrawing::No;
  std::bitset<32> mask;
};

// Appends the rendering of one diagnostic, without a final line break. A segment outside the source is
// named in the header instead of underlined. An indent above 32 raises `std::out_of_range`.
void format_diagnostic(fmt::detail::buffer<char>& out, const DiagnosticFormatRequest& request);

// A list of diagnostics with their related information, as a formatting argument: "{}" appends the
// whole listing. Nesting deeper than the 32 levels of the tree raises `std::out_of_range`.
struct DiagnosticListing {
  std::span<const Diagnostic> diagnostics;
  const DiagnosticContext* context;
  const DiagnosticFormatOptions* options;
};

std::string format_diagnostics(std::span<const Diagnostic> diagnostics, const DiagnosticContext& context,
                               const DiagnosticFormatOptions& options);
void print_diagnostics(std::FILE* stream, std::span<const Diagnostic> diagnostics,
                       const DiagnosticContext& context, const DiagnosticFormatOptions& options);
void print_diagnostics(std::span<const Diagnostic> diagnostics, const DiagnosticContext& context,
                       const DiagnosticFormatOptions& options);
// The context is the document's own: its text (read under the text document's shared lock, held while
// the listing is written) and the path of its URL.
std::string format_diagnostics(const BasicDocument& document, std::span<const Diagnostic> diagnostics,
                               const DiagnosticFormatOptions& options);

// The default reporter's record: where it prints, and how.
struct DiagnosticPrinter {
  std::FILE* stream;
  DiagnosticFormatOptions options;
};

// Converts and prints one diagnostic, followed by a line break, to the printer's stream.
void print_diagnostic(const DiagnosticPrinter& printer, const DiagnosticContext& source, DiagnosticArgs& args,
                      fmt::string_view format, fmt::format_args arguments);

// Prints to standard output with indent 0, tab size 4, "^" underlines, no colours and no tree.
DiagnosticReporter default_reporter() noexcept;

}  // namespace norvex

template <>
struct fmt::formatter<norvex::DiagnosticListing> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  fmt::format_context::iterator format(const norvex::DiagnosticListing& listing,
                                       fmt::format_context& ctx) const;
};

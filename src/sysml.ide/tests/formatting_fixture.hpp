#pragma once
// Formatting as a request does it, for the formatting tests and benchmark: a document built from text with
// its notes, a formatter of its language, and the single minimised edit of a whole-document, range or
// on-type request, with the edit applied to get the formatted text.

#include <fmt/format.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "basic_ide/features/formatting/formatter.hpp"
#include "basic_parser/diagnostic.hpp"
#include "languageserver.documents/text_document.hpp"
#include "sysml.ide/formatting.hpp"
#include "sysml.parser/document_builder.hpp"
#include "sysml.printer/tests/round_trip.hpp"

namespace norvex::sysml::ide::testing {

using FormattedText = sysml::testing::BuiltText;

// The documents of the tests are single-threaded: their text is read without its (no-op) lock.
inline const TextDocument& text_of(const FormattedText& built) {
  return built.document().text_document()->unsafe_get();
}

// A document built from text with its notes.
inline FormattedText build_formatted(std::string_view text, bool kerml) {
  return sysml::testing::build_text(text, kerml, true);
}

// The editor's options of a request: four-column spaces, a final newline.
inline protocol::lsp::FormattingOptions editor_options(std::uint64_t tab_size = 4, bool spaces = true,
                                                       std::optional<bool> final_newline = std::nullopt) {
  protocol::lsp::FormattingOptions options;
  options.tabSize = tab_size;
  options.insertSpaces = spaces;
  options.insertFinalNewline = final_newline;
  return options;
}

// The minimised edit of a request (whole document without a selection), or nothing when the request
// answers null.
inline std::optional<::norvex::ide::TextEdit> format_request(
    const FormattedText& built, bool kerml, std::optional<RangeUtf8> selection,
    const protocol::lsp::FormattingOptions& options, const ::norvex::ide::FormattingSettings& settings = {},
    const FormatterSettings& printer_settings = {}) {
  auto formatter = make_formatter(kerml ? PrintMode::KerML : PrintMode::SysML, printer_settings);
  const std::optional<::norvex::ide::FormatResult> result =
      selection ? formatter->format(built.document(), *selection)
                : formatter->format(*built.document().root_node_ptr());
  if (!result) return std::nullopt;
  const auto edit = result->to_text_edit(::norvex::ide::make_format_config(settings, options));
  return ::norvex::ide::minimize_text_edit(edit, text_of(built));
}

// The text with the edit applied.
inline std::string applied(std::string_view text, const ::norvex::ide::TextEdit& edit) {
  const TextDocument document(TextDocumentData{{}, StringID("sysml"), std::pmr::string(text), 1, nullptr});
  const std::uint64_t start = document.offset_at(edit.range.start);
  const std::uint64_t end = document.offset_at(edit.range.end);
  std::string out(text.substr(0, start));
  out += edit.new_text;
  out += text.substr(end);
  return out;
}

inline std::string describe(const ::norvex::ide::TextEdit& edit) {
  return fmt::format("{}:{}-{}:{} {:?}", edit.range.start.line, edit.range.start.character,
                     edit.range.end.line, edit.range.end.character, std::string_view(edit.new_text));
}

}  // namespace norvex::sysml::ide::testing

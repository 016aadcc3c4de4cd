#include "basic_parser/diagnostic_format.hpp"

#include <algorithm>
#include <stdexcept>

#include "basic_parser/document.hpp"
#include "core/grapheme.hpp"
#include "core/text.hpp"
#include "fs/paths.hpp"

namespace norvex {

namespace {

struct Glyphs {
  std::string_view vertical;
  std::string_view horizontal;
  std::string_view branch;
  std::string_view last_branch;
};

Glyphs glyphs_for(TreeDrawing drawing) noexcept {
  switch (drawing) {
    case TreeDrawing::Ascii:
      return {"|", "-", "+", "\\"};
    case TreeDrawing::Unicode:
      return {"\u2502", "\u2500", "\u251C", "\u2514"};
    default:
      return {" ", " ", " ", " "};
  }
}

struct Rgb {
  int r, g, b;
};

constexpr Rgb error_colour{220, 80, 80};

std::string_view severity_name(std::optional<std::uint8_t> severity) noexcept {
  if (!severity) return "note";
  switch (*severity) {
    case 1:
      return "error";
    case 2:
      return "warning";
    case 3:
      return "information";
    case 4:
      return "hint";
    default:
      return "unknown";
  }
}

Rgb severity_colour(std::optional<std::uint8_t> severity) noexcept {
  if (!severity) return {255, 255, 255};
  switch (*severity) {
    case 1:
      return error_colour;
    case 2:
      return {204, 204, 57};
    case 4:
      return {36, 161, 217};
    default:
      return {255, 255, 255};
  }
}

// The quoted text of the standard library that the tree's bit positions are checked with.
[[noreturn]] void throw_bit_position() { throw std::out_of_range("invalid bitset position"); }

class Writer {
 public:
  Writer(fmt::detail::buffer<char>& out, const DiagnosticFormatRequest& request)
      : out_(out), request_(request), glyphs_(glyphs_for(request.draw_tree)) {}

  void text(std::string_view s) { out_.append(s.data(), s.data() + s.size()); }
  void repeat(std::string_view s, std::size_t times) {
    for (std::size_t i = 0; i < times; ++i) text(s);
  }
  void spaces(std::size_t count) { repeat(" ", count); }

  void coloured(Rgb colour, std::string_view s) {
    if (!request_.colours) return text(s);
    fmt::format_to(fmt::appender(out_), "\033[38;2;{};{};{}m", colour.r, colour.g, colour.b);
    text(s);
    text("\033[0m");
  }

  // One level of the tree: a vertical line where the mask says the tree goes on below, else blanks.
  void tree_level(std::size_t level) {
    const std::size_t tab = request_.tab_size;
    if (level < 32 && request_.mask.test(level) && tab != 0) {
      text(glyphs_.vertical);
      spaces(std::max<std::size_t>(tab - 1, 1));
    } else {
      spaces(tab);
    }
  }
  void tree_prefix(std::size_t levels) {
    for (std::size_t level = 0; level < levels; ++level) tree_level(level);
  }
  void continuation_prefix() { tree_prefix(std::size_t{request_.indent} + 1); }

  void entry_prefix() {
    const std::size_t indent = request_.indent;
    if (indent == 0) return;
    if (indent > 32) throw_bit_position();
    tree_prefix(indent - 1);
    const std::size_t tab = request_.tab_size;
    if (tab == 0) return;
    text(request_.mask.test(indent - 1) ? glyphs_.branch : glyphs_.last_branch);
    if (tab > 2) repeat(glyphs_.horizontal, tab - 2);
    text(" ");
  }

  void lead_in(std::string_view before) {
    for (const std::string_view cluster : GraphemeClusters(before)) {
      if (cluster.size() == 1 && trim(cluster).empty()) {
        text(cluster);
      } else {
        spaces(grapheme_width(cluster));
      }
    }
  }

  void underline(std::string_view covered) {
    const std::size_t first = covered.size() - trim_left(covered).size();
    text(covered.substr(0, first));
    if (request_.colours) {
      const Rgb colour = severity_colour(request_.severity);
      fmt::format_to(fmt::appender(out_), "\033[38;2;{};{};{}m", colour.r, colour.g, colour.b);
    }
    const std::string_view mark(&request_.underline, 1);
    for (const std::string_view cluster : GraphemeClusters(covered.substr(first))) {
      repeat(mark, cluster == "\t" ? request_.tab_size : grapheme_width(cluster));
    }
    if (request_.colours) text("\033[0m");
  }

 private:
  fmt::detail::buffer<char>& out_;
  const DiagnosticFormatRequest& request_;
  Glyphs glyphs_;
};

std::size_t decimal_digits(std::uint64_t value) noexcept {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

bool is_break(char c) noexcept { return c == '\n' || c == '\r'; }

}  // namespace

void format_diagnostic(fmt::detail::buffer<char>& out, const DiagnosticFormatRequest& request) {
  Writer writer(out, request);
  writer.entry_prefix();

  const RangeUtf8 range = request.segment.range.normalized();
  writer.text(request.file_name.empty() ? std::string_view("<source>") : request.file_name);
  fmt::format_to(fmt::appender(out), ":{}:{}: ", range.start.line + 1, range.start.character + 1);
  writer.coloured(severity_colour(request.severity), severity_name(request.severity));
  if (!request.code.empty()) {
    writer.text(" (");
    writer.text(request.code);
    writer.text(")");
  }
  writer.text(": ");
  writer.text(request.message);

  const std::string_view source = request.source;
  if (source.empty()) return;
  const std::uint64_t lo = std::min(request.segment.offset, request.segment.end);
  const std::uint64_t hi = std::max(request.segment.offset, request.segment.end);
  if (lo >= source.size() || hi > source.size()) {
    writer.text(" (");
    writer.coloured(error_colour, "no source underlining available since segment is out of bounds");
    writer.text(")");
    return;
  }

  const std::uint64_t first_line = std::min(request.segment.range.start.line, request.segment.range.end.line);
  const std::uint64_t last_line = std::max(request.segment.range.start.line, request.segment.range.end.line);
  const std::size_t width = decimal_digits(last_line + 1);
  std::size_t position = lo;
  while (position > 0 && !is_break(source[position - 1])) --position;
  for (std::uint64_t line = first_line;; ++line) {
    std::size_t line_end = position;
    while (line_end < source.size() && !is_break(source[line_end])) ++line_end;
    writer.text("\n");
    writer.continuation_prefix();
    fmt::format_to(fmt::appender(out), "{:>{}d} |", line + 1, width);
    const std::string_view content = source.substr(position, line_end - position);
    if (!trim(content).empty()) {
      writer.text(" ");
      writer.text(content);
      const std::size_t covered_start = std::max<std::size_t>(position, lo);
      const std::size_t covered_end = std::min<std::size_t>(line_end, hi);
      const std::string_view covered =
          covered_start < covered_end ? trim_right(source.substr(covered_start, covered_end - covered_start))
                                      : std::string_view();
      if (!trim(covered).empty()) {
        writer.text("\n");
        writer.continuation_prefix();
        writer.spaces(width);
        writer.text(" | ");
        writer.lead_in(source.substr(position, covered_start - position));
        writer.underline(covered);
      }
    }
    if (line_end >= hi || line_end >= source.size() || line >= last_line) break;
    position =
        line_end +
        (source[line_end] == '\r' && line_end + 1 < source.size() && source[line_end + 1] == '\n' ? 2 : 1);
  }
}

}  // namespace norvex

namespace {

class Listing {
 public:
  Listing(fmt::detail::buffer<char>& out, const norvex::DiagnosticListing& listing)
      : out_(out), context_(*listing.context), options_(*listing.options) {}

  void write(std::span<const norvex::Diagnostic> diagnostics) {
    for (const norvex::Diagnostic& diagnostic : diagnostics) {
      mask_.set(0, !diagnostic.related_information.empty());
      norvex::DiagnosticFormatRequest request = base_request();
      request.segment = diagnostic.segment;
      request.severity = static_cast<std::uint8_t>(diagnostic.severity);
      request.code = diagnostic.code ? norvex::code_text(*diagnostic.code) : std::string_view();
      request.message = diagnostic.message;
      request.source = context_.text;
      request.file_name = context_.file_name;
      request.indent = options_.indent;
      request.mask = mask_;
      norvex::format_diagnostic(out_, request);
      out_.push_back('\n');
      const auto& related = diagnostic.related_information;
      for (std::size_t i = 0; i < related.size(); ++i) {
        file_name_.clear();
        const std::string_view file_name = norvex::fs::detail::url_to_utf8_path(file_name_, related[i].uri);
        bool printed = false;
        const auto printer = [&](std::string_view source) {
          if (std::exchange(printed, true)) return;
          print_related(related, i, source, file_name);
        };
        if (context_.related_source != nullptr)
          context_.related_source(context_.hook_context, related[i], printer);
        if (!printed) print_related(related, i, {}, file_name);
      }
    }
  }

 private:
  norvex::DiagnosticFormatRequest base_request() const {
    norvex::DiagnosticFormatRequest request;
    request.tab_size = options_.tab_size;
    request.underline = options_.underline;
    request.colours = options_.colours;
    request.draw_tree = options_.draw_tree;
    return request;
  }

  void set_bit(std::size_t position, bool value) {
    if (position >= mask_.size()) throw std::out_of_range("invalid bitset position");
    mask_.set(position, value);
  }

  void print_related(std::span<const norvex::DiagnosticRelatedInformation> related, std::size_t i,
                     std::string_view source, std::string_view file_name) {
    const std::uint8_t depth = related[i].depth;
    const auto level = static_cast<std::uint8_t>(depth + options_.indent + 1);
    const bool has_child = i + 1 < related.size() && related[i + 1].depth == depth + 1;
    std::size_t next = i + 1;
    while (next < related.size() && related[next].depth > depth) ++next;
    const bool has_sibling = next < related.size() && related[next].depth == depth;
    set_bit(static_cast<std::uint8_t>(level - 1), has_sibling);
    set_bit(level, has_child);
    norvex::DiagnosticFormatRequest request = base_request();
    request.segment = related[i].segment;
    request.message = related[i].message;
    request.source = source;
    request.file_name = file_name;
    request.indent = level;
    request.mask = mask_;
    norvex::format_diagnostic(out_, request);
    out_.push_back('\n');
  }

  fmt::detail::buffer<char>& out_;
  const norvex::DiagnosticContext& context_;
  const norvex::DiagnosticFormatOptions& options_;
  std::bitset<32> mask_;
  norvex::fs::ScratchBuffer file_name_;
};

}  // namespace

fmt::format_context::iterator fmt::formatter<norvex::DiagnosticListing>::format(
    const norvex::DiagnosticListing& listing, fmt::format_context& ctx) const {
  auto& buffer = fmt::detail::get_container(ctx.out());
  Listing(buffer, listing).write(listing.diagnostics);
  return ctx.out();
}

namespace norvex {

std::string format_diagnostics(std::span<const Diagnostic> diagnostics, const DiagnosticContext& context,
                               const DiagnosticFormatOptions& options) {
  return fmt::format("{}", DiagnosticListing{diagnostics, &context, &options});
}

void print_diagnostics(std::FILE* stream, std::span<const Diagnostic> diagnostics,
                       const DiagnosticContext& context, const DiagnosticFormatOptions& options) {
  fmt::memory_buffer out;
  fmt::format_to(fmt::appender(out), "{}", DiagnosticListing{diagnostics, &context, &options});
  std::fwrite(out.data(), 1, out.size(), stream);
}

void print_diagnostics(std::span<const Diagnostic> diagnostics, const DiagnosticContext& context,
                       const DiagnosticFormatOptions& options) {
  print_diagnostics(stdout, diagnostics, context, options);
}

std::string format_diagnostics(const BasicDocument& document, std::span<const Diagnostic> diagnostics,
                               const DiagnosticFormatOptions& options) {
  fs::ScratchBuffer path;
  DiagnosticContext context{fs::detail::url_to_utf8_path(path, document.url()), {}, nullptr, nullptr};
  if (const auto& text = document.text_document()) {
    const auto reader = text->lock_shared();
    context.text = reader->text();
    return format_diagnostics(diagnostics, context, options);
  }
  return format_diagnostics(diagnostics, context, options);
}

void print_diagnostic(const DiagnosticPrinter& printer, const DiagnosticContext& source, DiagnosticArgs& args,
                      fmt::string_view format, fmt::format_args arguments) {
  const Diagnostic diagnostic = args.to_diagnostic(format, arguments);
  DiagnosticFormatRequest request;
  request.segment = diagnostic.segment;
  request.severity = static_cast<std::uint8_t>(diagnostic.severity);
  request.code = diagnostic.code ? code_text(*diagnostic.code) : std::string_view();
  request.message = diagnostic.message;
  request.source = source.text;
  request.file_name = source.file_name;
  request.indent = printer.options.indent;
  request.tab_size = printer.options.tab_size;
  request.underline = printer.options.underline;
  request.colours = printer.options.colours;
  request.draw_tree = printer.options.draw_tree;
  fmt::memory_buffer out;
  format_diagnostic(out, request);
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), printer.stream);
}

DiagnosticReporter default_reporter() noexcept {
  static const DiagnosticPrinter printer{stdout, DiagnosticFormatOptions{}};
  return DiagnosticReporter{const_cast<DiagnosticPrinter*>(&printer),
                            [](void* context, const DiagnosticContext& source, DiagnosticArgs& args,
                               fmt::string_view format, fmt::format_args arguments) {
                              print_diagnostic(*static_cast<const DiagnosticPrinter*>(context), source, args,
                                               format, arguments);
                            }};
}

}  // namespace norvex

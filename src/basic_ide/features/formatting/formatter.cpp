#include "basic_ide/features/formatting/formatter.hpp"

#include <algorithm>
#include <gsl/narrow>
#include <limits>
#include <string>

#include "basic_parser/document.hpp"
#include "core/contract.hpp"
#include "core/text.hpp"
#include "languageserver.documents/text_document.hpp"
#include "pprinter/command.hpp"

namespace norvex::ide {

namespace {

using TextLock = SharedMutex<TextDocument, SharedMutexRef>::ReadGuard;

bool has_syntax_error(const BasicDocument& document) {
  if (!document.error_nodes().empty()) return true;
  const tree_sitter::Tree* tree = document.cst();
  return tree != nullptr && tree->root_node().has_error();
}

// The node's syntax node and notes as a range of the text; empty when none has a syntax node.
RangeUtf8 format_range(const BasicAstNode& node, const TextDocument* text) {
  const std::optional<ByteSpan> span = node_span(node);
  if (!span || text == nullptr) return {};
  return {text->utf8_position_at(span->offset), text->utf8_position_at(span->end)};
}

constexpr std::int32_t max_start_levels = std::numeric_limits<std::uint16_t>::max();

bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

}  // namespace

FormatConfig make_format_config(const FormattingSettings& settings,
                                const protocol::lsp::FormattingOptions& options) {
  FormatConfig config;
  config.line_width = settings.line_width;
  config.tab_width = settings.tab_size ? *settings.tab_size
                                       : static_cast<std::uint16_t>(std::min<std::uint64_t>(
                                             options.tabSize, std::numeric_limits<std::uint16_t>::max()));
  config.use_spaces = settings.insert_spaces.value_or(options.insertSpaces);
  config.add_final_newline = options.insertFinalNewline.value_or(true);
  return config;
}

BasicFormatter::BasicFormatter(const std::type_info& model_type)
    : printer_(std::make_unique<pprinter::Printer>()), model_type_(&model_type) {}

BasicFormatter::~BasicFormatter() = default;

std::optional<FormatResult> BasicFormatter::format(const BasicAstNode& node) {
  const BasicDocument& document = *node.document();
  NORVEX_POSTCONDITION(document.model_type() == *model_type_, "Invalid model: {} != {}",
                       document.model_type().name(), model_type_->name());
  if (has_syntax_error(document)) return std::nullopt;
  const shared_text_document_t& shared = document.text_document();
  std::optional<TextLock> lock;
  const TextDocument* text = nullptr;
  if (shared) {
    lock.emplace(shared->lock_shared());
    text = &**lock;
  }
  return make_result(node, std::nullopt, format_range(node, text), text, 0, false);
}

std::optional<FormatResult> BasicFormatter::format(const BasicDocument& document, RangeUtf8 range) {
  NORVEX_POSTCONDITION(document.model_type() == *model_type_, "Invalid model: {} != {}",
                       document.model_type().name(), model_type_->name());
  const shared_text_document_t& shared = document.text_document();
  if (!shared || has_syntax_error(document)) return std::nullopt;
  const BasicAstNode* root = document.root_node_ptr();
  if (root == nullptr) return std::nullopt;
  const TextLock lock = shared->lock_shared();
  const TextDocument& text = *lock;
  const ByteSpan selection{gsl::narrow<std::uint32_t>(text.offset_at(range.start)),
                           gsl::narrow<std::uint32_t>(text.offset_at(range.end))};
  const auto chunks = [this](const BasicAstNode& node, std::uint32_t group) -> FormatChunk {
    const std::optional<ChildGroup> found = children(node, group);
    if (!found) return std::nullopt;
    return *found;
  };
  const std::optional<FormatTarget> target = find_format_target(*root, selection, chunks);
  if (!target) return std::nullopt;
  const auto depth = static_cast<std::int32_t>(target->level);
  if (const auto* run = std::get_if<ChildRun>(&target->target)) {
    if (run->first == run->last) return std::nullopt;
    // The run's first and last child give the range; children without a syntax node are skipped.
    std::optional<ByteSpan> span;
    ChildPosition at = run->first;
    std::optional<ChildGroup> group;
    while (at != run->last) {
      if (!group) group = children(*target->node, at.chunk);
      const BasicAstNode* child = nullptr;
      std::size_t size = 1;
      if (const auto* single = std::get_if<const BasicAstNode*>(&group.value())) {
        if (at.node == 0) child = *single;
      } else {
        const auto list = std::get<std::span<const BasicAstNode* const>>(*group);
        size = list.size();
        if (at.node < size) child = list[at.node];
      }
      if (child != nullptr) {
        if (const auto child_span = node_span(*child))
          span = span ? span_union(*span, *child_span) : *child_span;
      }
      if (at.node + 1 >= size && !(at.chunk == run->last.chunk)) {
        at = {at.chunk + 1, 0};
        group.reset();
      } else {
        ++at.node;
      }
    }
    RangeUtf8 printed{};
    if (span) printed = {text.utf8_position_at(span->offset), text.utf8_position_at(span->end)};
    return make_result(*target->node, ChildSpan{run->first, run->last}, printed, &text, depth, true);
  }
  return make_result(*target->node, std::nullopt, format_range(*target->node, &text), &text, depth, true);
}

std::optional<FormatResult> BasicFormatter::make_result(const BasicAstNode& node,
                                                        std::optional<ChildSpan> run, RangeUtf8 range,
                                                        const TextDocument* text, std::int32_t indent,
                                                        bool partial) {
  doc_.clear();
  pprinter::CommandRef<> root = print(PrintRequest{doc_, &node, run, text});
  // The levels are given to the layout as the levels the output starts in (see `render`); only what
  // a start cannot hold is wrapped in indent commands.
  for (std::int32_t level = max_start_levels; level < indent; ++level) root = doc_.indent(root);
  FormatResult result;
  result.formatter = this;
  result.doc = doc_;
  result.root = root.handle();
  result.range = range;
  result.indent = indent;
  result.partial = partial;
  if (text != nullptr) {
    result.version = text->version();
    result.crlf = text->text().find("\r\n") != std::string_view::npos;
    if (indent != 0) {
      const std::string_view all = text->text();
      const std::uint64_t start = text->offset_at(range.start);
      const std::uint64_t line_start = text->offset_at(PositionUtf8{range.start.line, 0});
      const std::string_view before = all.substr(line_start, start - line_start);
      if (std::all_of(before.begin(), before.end(), is_blank)) {
        result.indent_first_line = true;
        result.range.start.character = 0;
      }
    }
  }
  return result;
}

std::string_view FormatResult::render(const FormatConfig& config) const {
  pprinter::PrinterConfig layout;
  layout.line_width = config.line_width;
  layout.tab_width = config.tab_width;
  layout.line_end =
      config.line_end ? *config.line_end : (crlf ? pprinter::LineEnd::CRLF : pprinter::LineEnd::LF);
  layout.use_spaces = config.use_spaces;
  layout.add_final_newline = config.add_final_newline && !partial;
  pprinter::PrintResult printed(doc);
  // One indentation of all the levels, rather than one per level: every indentation the layout makes
  // keeps a piece per column, so nesting them one level at a time would cost the square of the depth
  // times the tab width, far more than the text (at a tab width of 65535, gigabytes for a few dozen levels).
  const pprinter::PrintStart start{0, static_cast<std::uint16_t>(std::min(indent, max_start_levels))};
  formatter->printer_->print(printed, root.resolve(doc), layout, start);
  auto& buffer = formatter->buffer_;
  buffer.clear();
  if (indent_first_line) {
    if (config.use_spaces) {
      buffer.resize(static_cast<std::size_t>(indent) * config.tab_width);
      std::fill(buffer.begin(), buffer.end(), ' ');
    } else {
      buffer.resize(static_cast<std::size_t>(indent));
      std::fill(buffer.begin(), buffer.end(), '\t');
    }
  }
  const std::size_t text_start = buffer.size();
  for (const pprinter::Command* piece : printed.pieces()) {
    const std::string_view piece_text = pprinter::command_text(*piece);
    buffer.append(piece_text.data(), piece_text.data() + piece_text.size());
  }
  std::string_view laid_out(buffer.data() + text_start, buffer.size() - text_start);
  if (partial) {
    const std::string_view trimmed = trim_left(laid_out);
    const std::size_t dropped = laid_out.size() - trimmed.size();
    if (dropped != 0) {
      std::copy(trimmed.begin(), trimmed.end(), buffer.data() + text_start);
      buffer.resize(buffer.size() - dropped);
    }
  }
  return {buffer.data(), buffer.size()};
}

TextEdit FormatResult::to_text_edit(const FormatConfig& config, std::pmr::memory_resource* resource) const {
  const std::string_view text = render(config);
  TextEdit edit;
  edit.range = range;
  edit.new_text = std::pmr::string(text, resource);
  return edit;
}

}  // namespace norvex::ide

namespace norvex::ide {

std::optional<TextEdit> FormatResult::minimal_edit(const SharedMutex<TextDocument, SharedMutexRef>& text,
                                                   const FormatConfig& config,
                                                   std::pmr::memory_resource* resource) const {
  TextEdit edit = to_text_edit(config, resource);
  const auto lock = text.lock_shared();
  if (lock->version() != version) return std::nullopt;
  return minimize_text_edit(std::move(edit), *lock);
}

}  // namespace norvex::ide

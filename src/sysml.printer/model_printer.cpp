#include "sysml.printer/model_printer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "basic_parser/comments.hpp"
#include "basic_parser/document.hpp"
#include "core/contract.hpp"
#include "core/stack_thread.hpp"
#include "sysml.model/element_children.hpp"
#include "sysml.model/types/element.hpp"
#include "sysml.printer/detail/printers.hpp"

namespace norvex::sysml {

namespace {

const StringID& doc_note_name() {
  static const StringID name("doc-note");
  return name;
}

pprinter::CommentStyle make_default_style(pprinter::Doc& doc) {
  pprinter::CommentStyle style{
      doc.comment_token(pprinter::CommentToken::DoubleSlash),
      pprinter::BlockCommentStyle{doc.comment_token(pprinter::CommentToken::DoubleSlashStar),
                                  doc.comment_token(pprinter::CommentToken::StarSlash),
                                  doc.comment_token(pprinter::CommentToken::ThreeSpaces), 2, 1, 2}};
  return style;
}

// The doc-note style: the default one with "//**", the "  *" continuation and every block note on
// lines of its own.
pprinter::CommentStyle make_doc_note_style(pprinter::Doc& doc, const pprinter::CommentStyle& base) {
  pprinter::CommentStyle style = base;
  style.block.open = doc.comment_token(pprinter::CommentToken::DoubleSlashDoubleStar);
  style.block.line_prefix = doc.comment_token(pprinter::CommentToken::TwoSpacesStar);
  style.block.multiline = 1;
  return style;
}

}  // namespace

ModelPrinter ModelPrinter::kerml(ModelPrinterOptions options) {
  return ModelPrinter(kerml_keywords(), PrintMode::KerML, std::move(options));
}

FormatOptions make_format_options(const FormatterSettings& settings) { return settings.format; }

ModelPrinter ModelPrinter::for_ide(const FormatterSettings& settings, PrintMode mode) {
  ModelPrinterOptions options = default_options();
  options.force_formatting = settings.force_formatting;
  options.format = make_format_options(settings);
  return mode == PrintMode::SysML ? sysml(std::move(options)) : kerml(std::move(options));
}

ModelPrinter ModelPrinter::sysml(ModelPrinterOptions options) {
  return ModelPrinter(sysml_keywords(), PrintMode::SysML, std::move(options));
}

ModelPrinter::ModelPrinter(const KeywordSet& keywords, PrintMode mode, ModelPrinterOptions options)
    : keywords_(&keywords),
      mode_(mode),
      force_formatting_(options.force_formatting),
      reference_printer_(std::move(options.reference_printer)),
      format_(options.format) {}

ModelPrinter::ModelPrinter(ModelPrinter&&) noexcept = default;
ModelPrinter& ModelPrinter::operator=(ModelPrinter&&) noexcept = default;
ModelPrinter::~ModelPrinter() = default;

ModelPrinterOptions ModelPrinter::default_options() {
  return ModelPrinterOptions{false, &default_reference_printer, FormatOptions{}};
}

void ModelPrinter::set_mode(PrintMode mode) noexcept {
  if (mode == mode_) return;
  mode_ = mode;
  keywords_ = mode == PrintMode::SysML ? &sysml_keywords() : &kerml_keywords();
}

void ModelPrinter::set_options(ModelPrinterOptions options) {
  force_formatting_ = options.force_formatting;
  reference_printer_ = std::move(options.reference_printer);
  format_ = options.format;
}

ModelPrinterContext ModelPrinter::bind(pprinter::Doc doc, std::string_view source_text) {
  NORVEX_PRECONDITION(!bound_, "Cannot bind printer to multiple contexts!");
  bound_ = true;
  return ModelPrinterContext(*this, std::move(doc), source_text);
}

bool ModelPrinter::mark_comment_printed(const AstComment& comment) {
  return printed_comments_.insert(&comment).second;
}

bool ModelPrinter::is_comment_printed(const AstComment& comment) const {
  return printed_comments_.contains(&comment);
}

tree_sitter::TreeCursor& ModelPrinter::cursor_at(const CstNode& node) {
  if (cursor_) {
    cursor_->reset(node);
  } else {
    cursor_.emplace(node);
  }
  return *cursor_;
}

bool ModelPrinter::has_cst_token(const CstNode& node, std::string_view token) {
  tree_sitter::TreeCursor& cursor = cursor_at(node);
  if (!cursor.goto_first_child()) return false;
  do {
    const CstNode child = cursor.current_node();
    if (!child.is_named() && child.type() == token) return true;
  } while (cursor.goto_next_sibling());
  return false;
}

bool ModelPrinter::source_has_token(const Element& element, std::string_view token) {
  const std::optional<CstNode> node = element.cst_node();
  return node && has_cst_token(*node, token);
}

ModelPrinterContext::ModelPrinterContext(ModelPrinter& printer, pprinter::Doc doc,
                                         std::string_view source_text)
    : printer_(&printer),
      doc_(std::move(doc)),
      default_style_(make_default_style(doc_)),
      doc_note_style_(make_doc_note_style(doc_, default_style_)),
      source_text_(source_text) {}

ModelPrinterContext::ModelPrinterContext(ModelPrinterContext&& other) noexcept
    : printer_(std::exchange(other.printer_, nullptr)),
      doc_(other.doc_),
      default_style_(other.default_style_),
      doc_note_style_(other.doc_note_style_),
      source_text_(other.source_text_),
      held_notes_(std::move(other.held_notes_)) {}

ModelPrinterContext::~ModelPrinterContext() {
  if (printer_ == nullptr) return;
  printer_->printed_comments_.clear();
  printer_->bound_ = false;
}

std::string_view ModelPrinterContext::node_text(const CstNode& node) const noexcept {
  const std::size_t size = source_text_.size();
  const std::size_t start = std::min<std::size_t>(node.start_byte(), size);
  const std::size_t end = std::min<std::size_t>(node.end_byte(), size);
  return start < end ? source_text_.substr(start, end - start) : std::string_view();
}

const pprinter::CommentStyle& ModelPrinterContext::style_of(const AstComment& comment) const {
  return comment.name == doc_note_name() ? doc_note_style_ : default_style_;
}

pprinter::CommandRef<> print(const Element& element, ModelPrinterContext& ctx, const Element* previous) {
  return detail::append_held_notes(detail::print_element(element, ctx, previous), ctx);
}

pprinter::CommandRef<> print_child(const Element& element, ModelPrinterContext& ctx,
                                   const Element* previous) {
  return detail::append_held_notes(detail::print_child_with_comments(element, ctx, previous), ctx);
}

std::optional<pprinter::CommandRef<>> print_declaration_relationships(const Type& type,
                                                                      ModelPrinterContext& ctx) {
  return detail::print_declaration_relationships(type, ctx, detail::RelationshipFlags{});
}

pprinter::CommandRef<> print_feature_value(const Element& value, ModelPrinterContext& ctx) {
  return detail::print_feature_value(value, ctx);
}

std::optional<pprinter::CommandRef<>> try_print_verbatim(const Element& element, ModelPrinterContext& ctx) {
  if (!detail::has_format_ignore_pragma(element, ctx)) return std::nullopt;
  return detail::print_verbatim_source(element, ctx);
}

std::span<Element* const> body_members(const Element& element) { return detail::body_members_of(element); }

const Relationship* body_elements_of(const Element& element) {
  return detail::result_expression_membership_of(element);
}

pprinter::CommandRef<> attach_comments(const Element& element, const pprinter::CommandRef<>& command,
                                       ModelPrinterContext& ctx, const Element* previous) {
  return detail::attach_notes(element, command, ctx, previous);
}

MemberSequence::MemberSequence() : state_(std::make_unique<detail::BodySequenceState>()) {}
MemberSequence::MemberSequence(MemberSequence&&) noexcept = default;
MemberSequence& MemberSequence::operator=(MemberSequence&&) noexcept = default;
MemberSequence::~MemberSequence() = default;

void MemberSequence::feed(const Element& member, ModelPrinterContext& ctx) {
  state_->append(member, std::nullopt, ctx);
}

pprinter::CommandRef<> MemberSequence::pass(const Element& member, const pprinter::CommandRef<>& printed,
                                            ModelPrinterContext& ctx) {
  const std::optional<pprinter::CommandRef<>> emitted = state_->append(member, printed, ctx);
  return emitted ? *emitted : ctx.doc().empty();
}

std::optional<pprinter::CommandRef<>> MemberSequence::flush(ModelPrinterContext& ctx) {
  return state_->flush(ctx);
}

namespace {

// Printing recurses once for every level of the owned tree. Shallow trees print on the caller's stack;
// deeper ones on a thread whose stack is sized for them, so that the printer's depth does not depend on
// the caller's thread. A level takes under 2 KiB of stack; the margin covers larger frames of sanitized
// and unoptimised builds. Beyond `max_print_depth` levels the indentation alone makes the text grow with
// the square of the depth (thousands of levels are gigabytes), so such a model is refused.
constexpr std::size_t caller_stack_levels = 64;
constexpr std::size_t stack_bytes_per_level = 8 * 1024;
constexpr std::size_t base_stack_bytes = 1024 * 1024;

// The number of levels of the owned tree below and including the element.
std::size_t tree_depth(const Element& root) {
  std::vector<std::pair<const Element*, std::size_t>> pending{{&root, 1}};
  std::size_t deepest = 0;
  while (!pending.empty()) {
    const auto [element, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for_each_child(*element, [&, depth = depth](Types, Element* child) {
      if (child != nullptr) pending.emplace_back(child, depth + 1);
      return VisitAction::Continue;
    });
  }
  return deepest;
}

}  // namespace

std::string print_to_string(const Element& element, ModelPrinter& printer,
                            const pprinter::PrinterConfig& config) {
  const BasicDocument* document = element.document();
  const shared_text_document_t* text = document != nullptr ? &document->text_document() : nullptr;
  std::optional<SharedMutex<TextDocument, SharedMutexRef>::ReadGuard> lock;
  std::string_view source;
  if (text != nullptr && *text) {
    lock.emplace((*text)->lock_shared());
    source = (*lock)->text();
  }
  pprinter::Doc doc;
  pprinter::PrintResult result(doc);
  const auto print = [&] {
    ModelPrinterContext ctx = printer.bind(doc, source);
    const pprinter::CommandRef<> root = print_child(element, ctx);
    pprinter::Printer layout;
    layout.print(result, root, config);
  };
  const std::size_t depth = tree_depth(element);
  if (depth <= caller_stack_levels) {
    print();
  } else {
    if (depth > max_print_depth)
      throw std::length_error(
          fmt::format("The model is nested {} levels deep, more than the {} that can be printed", depth,
                      max_print_depth));
    run_with_stack(base_stack_bytes + depth * stack_bytes_per_level, print);
  }
  return result.text();
}

}  // namespace norvex::sysml

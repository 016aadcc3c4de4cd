#include "basic_parser/source_file_builder.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "core/contract.hpp"

namespace norvex {

// A pooled cursor: the node whose children it iterates, the model node built from that node, the number
// of live handles (0: free), and the notes met among the node's children and not yet handed over.
struct SourceFileBuilder::CursorEntry {
  explicit CursorEntry(const CstNode& node) : cursor(node), root(node) {}

  tree_sitter::TreeCursor cursor;
  BasicAstNode* parent = nullptr;
  CstNode root;
  std::uint64_t borrows = 0;
  std::vector<PendingComment> notes;
};

// Entries live in blocks of two that never move, so handles stay valid while the pool grows.
struct SourceFileBuilder::CursorBlock {
  static constexpr std::size_t capacity = 2;

  CursorEntry* at(std::size_t i) noexcept {
    return std::launder(reinterpret_cast<CursorEntry*>(storage)) + i;
  }

  alignas(CursorEntry) std::byte storage[capacity * sizeof(CursorEntry)];
  std::uint8_t used = 0;
};

// --- Borrowed cursors -------------------------------------------------------------------------------

SourceFileBuilder::BorrowedCursor::BorrowedCursor(CursorEntry* entry) noexcept : item_(entry) {
  if (item_ != nullptr) ++item_->borrows;
}
SourceFileBuilder::BorrowedCursor::BorrowedCursor(const BorrowedCursor& other) noexcept
    : BorrowedCursor(other.item_) {}
SourceFileBuilder::BorrowedCursor::BorrowedCursor(BorrowedCursor&& other) noexcept
    : item_(std::exchange(other.item_, nullptr)) {}
SourceFileBuilder::BorrowedCursor& SourceFileBuilder::BorrowedCursor::operator=(
    BorrowedCursor other) noexcept {
  std::swap(item_, other.item_);
  return *this;
}
SourceFileBuilder::BorrowedCursor::~BorrowedCursor() { reset(); }

void SourceFileBuilder::BorrowedCursor::reset() noexcept {
  if (item_ != nullptr) --std::exchange(item_, nullptr)->borrows;
}

tree_sitter::TreeCursor* SourceFileBuilder::BorrowedCursor::operator->() const {
  NORVEX_POSTCONDITION(item_ != nullptr);
  return &item_->cursor;
}
tree_sitter::TreeCursor& SourceFileBuilder::BorrowedCursor::operator*() const { return *operator->(); }
BasicAstNode* SourceFileBuilder::BorrowedCursor::parent() const {
  NORVEX_POSTCONDITION(item_ != nullptr);
  return item_->parent;
}
CstNode SourceFileBuilder::BorrowedCursor::root_node() const {
  NORVEX_POSTCONDITION(item_ != nullptr);
  return item_->root;
}

// --- Construction -----------------------------------------------------------------------------------

SourceFileBuilder::SourceFileBuilder(const LanguageData& language)
    : language_(&language),
      cursor_resource_(std::pmr::get_default_resource()),
      cursor_blocks_(cursor_resource_) {
  parser_.set_language(language.language());
}

SourceFileBuilder::~SourceFileBuilder() {
  release_text_lock();
  for (CursorBlock* block : cursor_blocks_) {
    for (std::size_t i = 0; i < block->used; ++i) std::destroy_at(block->at(i));
    std::destroy_at(block);
    cursor_resource_->deallocate(block, sizeof(CursorBlock), alignof(CursorBlock));
  }
}

void SourceFileBuilder::release_text_lock() noexcept {
  text_lock_.reset();
  text_holder_.reset();
}

// --- Parsing ----------------------------------------------------------------------------------------

namespace {

// A new parse of another text version starts the semantic results afresh.
void record_version(BasicDocument& document, ParseResult& result, std::uint64_t version) {
  result.source_version = static_cast<std::uint32_t>(version);
  if (document.version().sema != version) document.reset_sema_version();
}

}  // namespace

void SourceFileBuilder::parse(BasicDocument& document, tree_sitter::Parser& parser) {
  const shared_text_document_t text = document.text_document();
  NORVEX_POSTCONDITION(text != nullptr);
  auto guard = text->lock();
  const tree_sitter::Tree* tree = guard->parse(parser);
  if (tree == nullptr) throw std::bad_optional_access();
  ParseResult* result = document.parse_result();
  if (result != nullptr) {
    result->clear();
  } else {
    document.reset_sema_version();
    result = &document.emplace_parse_result();
  }
  result->tree.emplace(*tree);
  record_version(document, *result, guard->version());
}

void SourceFileBuilder::parse_for_build(BasicDocument& document) {
  const std::uint64_t version = text_->version();
  if (ParseResult* result = document.parse_result();
      result != nullptr && result->tree && result->source_version == static_cast<std::uint32_t>(version)) {
    // The walk fills the tables again: what an earlier walk left goes.
    result->clear();
    return;
  }
  const tree_sitter::Tree* tree = text_->parse(parser_);
  if (tree == nullptr) throw std::bad_optional_access();
  ParseResult& result = document.emplace_parse_result();
  result.tree.emplace(*tree);
  record_version(document, result, version);
}

// --- Builds -----------------------------------------------------------------------------------------

SourceFileBuilder::Finalizer::~Finalizer() {
  if (builder_ == nullptr) return;
  try {
    builder_->finish();
  } catch (...) {
    // The builder is idle again either way; a reporter that throws while notes are attached loses the
    // rest of them.
  }
}

SourceFileBuilder::Finalizer SourceFileBuilder::build(Ref<BasicDocument>&& document, TextDocument* text,
                                                      const BuildOptions& options) {
  try {
    release_text_lock();
    text_ = text;
    if (text_ == nullptr) {
      if (shared_text_document_t own = document->text_document()) {
        text_lock_.emplace(own->lock());
        text_holder_ = std::move(own);
        text_ = &**text_lock_;
      }
    }
    if (text_ != nullptr) parse_for_build(*document);
    BasicAstNode& root = document->root_node();
    options_ = options;
    source_name_ = document->url().buffer();
    document_ = std::move(document);
    close_segment();
    if (const tree_sitter::Tree* tree = document_->cst()) {
      const CstNode cst = tree->root_node();
      if (cst.child_count() > 0) work_.push_back(WorkItem{nullptr, &root, cst, std::nullopt});
      if (cst.is_error()) {
        // An error at the root is reported like any other; its content is still walked.
        document_->parse_result()->error_nodes.push_back(cst.raw());
        diagnose_error_node(cst, cst);
      }
    }
    return Finalizer(this);
  } catch (...) {
    reset_to_idle();
    throw;
  }
}

SourceFileBuilder::Finalizer SourceFileBuilder::build(const shared_text_document_t& text,
                                                      const BuildOptions& options) {
  try {
    release_text_lock();
    text_lock_.emplace(text->lock());
    text_holder_ = text;
    text_ = &**text_lock_;
    options_ = options;
    source_name_ = text_->url().buffer();
    document_ = nullptr;
    close_segment();
    if (const tree_sitter::Tree* tree = text_->syntax_tree()) {
      const CstNode cst = tree->root_node();
      if (cst.child_count() > 0) work_.push_back(WorkItem{nullptr, nullptr, cst, std::nullopt});
      if (cst.is_error()) diagnose_error_node(cst, cst);
    }
    return Finalizer(this);
  } catch (...) {
    reset_to_idle();
    throw;
  }
}

SourceFileBuilder::Finalizer SourceFileBuilder::build(Ref<BasicDocument>&& document) {
  document_ = std::move(document);
  return Finalizer(this);
}

void SourceFileBuilder::finish() {
  struct Idle {
    SourceFileBuilder& builder;
    ~Idle() { builder.reset_to_idle(); }
  } idle{*this};
  if (document_ == nullptr || document_->parse_result() == nullptr) return;
  reference_pass();
  if (options_.attach_comments) attach_notes();
  document_->set_build_state(BuildState::Parsed);
}

void SourceFileBuilder::reset_to_idle() noexcept {
  release_text_lock();
  text_ = nullptr;
  options_ = BuildOptions{};
  work_.clear();
  notes_.clear();
  segment_owner_ = nullptr;
  segment_start_ = 0;
  document_ = nullptr;
  for (CursorBlock* block : cursor_blocks_) {
    for (std::size_t i = 0; i < block->used; ++i) {
      if (block->at(i)->borrows == 0) block->at(i)->notes.clear();
    }
  }
}

// --- The work stack ---------------------------------------------------------------------------------

void SourceFileBuilder::close_segment() noexcept {
  if (work_.size() > segment_start_ + 1) {
    std::reverse(work_.begin() + static_cast<std::ptrdiff_t>(segment_start_), work_.end());
  }
  segment_start_ = work_.size();
}

void SourceFileBuilder::push_child(BasicAstNode* parent, const CstNode& node,
                                   std::optional<tree_sitter::FieldId> field, BasicAstNode* prebuilt) {
  if (parent != segment_owner_) {
    close_segment();
    segment_owner_ = parent;
  }
  if (node.descendant_count() == 1) return;
  work_.push_back(WorkItem{parent, prebuilt, node, field});
}

void SourceFileBuilder::push_children(std::span<const WorkItem> items) {
  close_segment();
  work_.insert(work_.end(), items.rbegin(), items.rend());
  segment_start_ = work_.size();
}

std::optional<SourceFileBuilder::WorkItem> SourceFileBuilder::next_item() {
  while (!work_.empty()) {
    close_segment();
    WorkItem item = work_.back();
    work_.pop_back();
    segment_start_ = work_.size();
    if (!item.cst.is_error()) return item;
    for (const Child& child : children(item.cst, item.parent)) {
      if (child.node.descendant_count() > 1) push_child(item.node, child.node, child.field);
    }
  }
  return std::nullopt;
}

// --- Cursors and children ---------------------------------------------------------------------------

SourceFileBuilder::CursorEntry& SourceFileBuilder::acquire_cursor_entry(const CstNode& node) {
  if (cursor_blocks_.empty() || cursor_blocks_.back()->used == CursorBlock::capacity) {
    auto* memory = cursor_resource_->allocate(sizeof(CursorBlock), alignof(CursorBlock));
    CursorBlock* block = ::new (memory) CursorBlock;
    try {
      cursor_blocks_.push_back(block);
    } catch (...) {
      std::destroy_at(block);
      cursor_resource_->deallocate(memory, sizeof(CursorBlock), alignof(CursorBlock));
      throw;
    }
  }
  CursorBlock& block = *cursor_blocks_.back();
  CursorEntry* entry = ::new (static_cast<void*>(block.at(block.used))) CursorEntry(node);
  ++block.used;
  return *entry;
}

SourceFileBuilder::BorrowedCursor SourceFileBuilder::borrow_cursor(const CstNode& node,
                                                                   BasicAstNode* parent) {
  for (CursorBlock* block : cursor_blocks_) {
    for (std::size_t i = 0; i < block->used; ++i) {
      CursorEntry& entry = *block->at(i);
      if (entry.borrows != 0) continue;
      entry.root = node;
      entry.parent = parent;
      entry.cursor.reset(node);
      entry.notes.clear();
      return BorrowedCursor(&entry);
    }
  }
  CursorEntry& entry = acquire_cursor_entry(node);
  entry.parent = parent;
  return BorrowedCursor(&entry);
}

SourceFileBuilder::ChildRange SourceFileBuilder::children(const CstNode& node, BasicAstNode* parent) {
  return ChildRange(*this, borrow_cursor(node, parent));
}

SourceFileBuilder::ChildRange::iterator SourceFileBuilder::ChildRange::begin() {
  if (!started_) advance();
  return iterator(this);
}

void SourceFileBuilder::ChildRange::advance() {
  current_.reset();
  if (ended_) return;
  tree_sitter::TreeCursor& cursor = *cursor_;
  bool moved = started_ ? cursor.goto_next_sibling() : cursor.goto_first_child();
  started_ = true;
  while (moved) {
    if (classify()) return;
    moved = cursor.goto_next_sibling();
  }
  finish();
}

void SourceFileBuilder::ChildRange::finish() {
  ended_ = true;
  auto& notes = cursor_.entry()->notes;
  std::move(notes.begin(), notes.end(), std::back_inserter(builder_->notes_));
  notes.clear();
}

bool SourceFileBuilder::ChildRange::classify() {
  SourceFileBuilder& builder = *builder_;
  const LanguageData& language = builder.language();
  tree_sitter::TreeCursor& cursor = *cursor_;
  const CstNode child = cursor.current_node();
  const CstNode iterated = cursor_.root_node();
  BasicAstNode* parent = cursor_.parent();
  auto& notes = cursor_.entry()->notes;
  const bool attach = builder.options_.attach_comments;
  const auto symbol = static_cast<std::uint16_t>(child.symbol());

  // Fills a "next" slot of the newest notes that still lack it.
  const auto fill = [&](std::optional<CstNode> PendingComment::*slot) {
    for (auto it = notes.rbegin(); it != notes.rend() && !((*it).*slot); ++it) (*it).*slot = child;
  };
  const auto remember = [&] { previous_non_extra_ = child; };

  if (attach) fill(&PendingComment::next);
  if (child.is_missing()) {
    builder.report_missing_node(child, parent, iterated);
    remember();
    return false;
  }
  if (child.is_error() || symbol == language.unexpected()) {
    if (builder.document_ != nullptr) builder.document_->parse_result()->error_nodes.push_back(child.raw());
    builder.report_error_node(child, parent, iterated);
    remember();
    return false;
  }
  if (child.is_extra()) {
    if (attach && (symbol == language.multiline_note() || symbol == language.single_line_note())) {
      notes.push_back(PendingComment{iterated, parent, child, previous_non_extra_, previous_element_,
                                     std::nullopt, std::nullopt, std::nullopt});
    }
    return false;
  }
  if (attach) fill(&PendingComment::next_non_extra);
  const std::optional<tree_sitter::FieldId> field = cursor.current_field_id();
  remember();
  if (!child.is_named() && !field) return false;
  current_ = Child{child, field};
  if (!attach) return true;

  const auto is_element = [&] {
    if (builder.node_type(child)) return true;
    if (parent != nullptr || symbol != name_symbol) return false;
    const auto iterated_type = builder.node_type(iterated);
    return iterated_type.has_value() && iterated_type->affixed;
  };
  if (is_element()) {
    for (PendingComment& note : notes) note.next_element = child;
    std::move(notes.begin(), notes.end(), std::back_inserter(builder.notes_));
    notes.clear();
    previous_element_ = child;
  }
  return true;
}

// --- Queries ----------------------------------------------------------------------------------------

std::string_view SourceFileBuilder::node_text(const CstNode& node) const noexcept {
  return text_ != nullptr ? node.text(text_->text()) : std::string_view();
}

std::optional<std::string_view> SourceFileBuilder::symbol_name(const CstNode& node) const {
  return language_->language().symbol_name(node.symbol());
}

std::optional<SymbolType> SourceFileBuilder::node_type(const CstNode& node) const {
  return language_->node_type(static_cast<std::uint16_t>(node.symbol()));
}

DiagnosticContext SourceFileBuilder::source_descriptor() const noexcept {
  return DiagnosticContext{source_name_, text_ != nullptr ? text_->text() : std::string_view(), nullptr,
                           nullptr};
}

void SourceFileBuilder::vreport(DiagnosticArgs& args, fmt::string_view format, fmt::format_args arguments) {
  options_.reporter(source_descriptor(), args, format, arguments);
}

// --- References -------------------------------------------------------------------------------------

ReferenceID SourceFileBuilder::add_reference(BasicDocument& document, BasicAstNode& scope,
                                             const CstNode& node, std::optional<tree_sitter::FieldId> field,
                                             std::uint8_t kind, ReferenceMetadata metadata, bool partial) {
  NORVEX_PRECONDITION(document.parse_result_.has_value());
  ParseResult& result = *document.parse_result_;
  Reference reference;
  reference.scope = &scope;
  reference.first_segment = static_cast<std::uint32_t>(result.segments.size());
  reference.end_segment = reference.first_segment;
  reference.scope_type = scope.raw_type_id();
  reference.kind = kind;
  reference.field = field ? static_cast<std::uint32_t>(static_cast<std::uint16_t>(*field)) | (1u << 16) : 0;
  reference.flags = partial ? 1 : 0;
  reference.node = node.raw();
  reference.metadata = metadata;
  result.references.push_back(reference);
  return ReferenceID{static_cast<std::uint32_t>(result.references.size() - 1)};
}

ReferenceSegmentID SourceFileBuilder::add_reference_segment(BasicDocument& document, ReferenceID reference,
                                                            StringID name, const CstNode& node) {
  NORVEX_PRECONDITION(document.parse_result_.has_value());
  NORVEX_PRECONDITION(reference.raw == document.parse_result_->references.size() - 1,
                      "Can only add reference segments to the last reference: {} is not {}", reference,
                      ReferenceID{static_cast<std::uint32_t>(document.parse_result_->references.size() - 1)});
  ParseResult& result = *document.parse_result_;
  const ReferenceSegmentID id{static_cast<std::uint32_t>(result.segments.size())};
  result.segments.push_back(
      ReferenceSegment{nullptr, ReferenceLink::none(), std::move(name), node.raw(), reference});
  ++result.references[reference.raw].end_segment;
  result.cst_map.try_emplace(node.raw().id, NodeLink::segment(id));
  return id;
}

void SourceFileBuilder::assign_reference_scope(BasicDocument& document, ReferenceID id, BasicAstNode& node) {
  NORVEX_PRECONDITION(document.parse_result_.has_value());
  NORVEX_PRECONDITION(id.raw < document.parse_result_->references.size());
  Reference& reference = document.parse_result_->references[id.raw];
  reference.scope = &node;
  reference.scope_type = node.raw_type_id();
}

ReferenceMetadata& SourceFileBuilder::reference_metadata(ReferenceID reference) {
  NORVEX_PRECONDITION(document_ != nullptr && document_->parse_result_.has_value());
  NORVEX_PRECONDITION(reference.raw < document_->parse_result_->references.size());
  return document_->parse_result_->references[reference.raw].metadata;
}

void SourceFileBuilder::reference_pass() {
  ParseResult& result = *document_->parse_result_;
  auto& references = result.references;
  const auto& segments = result.segments;
  // By position in the text, start byte then end byte; the records move.
  std::sort(references.begin(), references.end(),
            [](const Reference& a, const Reference& b) { return CstNode(a.node) < CstNode(b.node); });
  for (std::uint32_t i = 0; i < references.size(); ++i) {
    const Reference& reference = references[i];
    for (ReferenceSegmentID segment{reference.first_segment}; segment.raw < reference.end_segment;
         ++segment.raw) {
      NORVEX_POSTCONDITION(segment.raw < segments.size());
      result.segments[segment.raw].reference = ReferenceID{i};
    }
    result.cst_map.try_emplace(reference.node.id, NodeLink::reference(ReferenceID{i}));
  }
}

// --- Notes ------------------------------------------------------------------------------------------

void SourceFileBuilder::attach_notes() {
  for (const PendingComment& pending : notes_) attach_note(pending);
}

void SourceFileBuilder::attach_note(const PendingComment& pending) {
  const auto lookup = [&](const std::optional<CstNode>& node) -> std::optional<NodeLink> {
    if (!node) return std::nullopt;
    return document_->find_ast_node(*node);
  };
  const auto model_node = [](const std::optional<NodeLink>& link) -> BasicAstNode* {
    return link ? link->as_node() : nullptr;
  };
  const CommentCandidates candidates{lookup(pending.previous_element), lookup(pending.iterated),
                                     lookup(pending.next_element)};

  const CstNode& note = pending.note;
  std::uint8_t placement = 1;
  if (pending.next_non_extra && pending.next_non_extra->start_point().row == note.end_point().row) {
    placement = 2;
  } else if (pending.previous_non_extra &&
             pending.previous_non_extra->end_point().row == note.start_point().row) {
    placement = 0;
  }

  AstComment record;
  record.nodes = {note.raw(), note.raw(), pending.next ? pending.next->raw() : TSNode{}};
  record.multiline = static_cast<std::uint16_t>(note.symbol()) == language_->multiline_note() ? 1 : 0;
  record.placement = placement;
  record.position = CommentPosition::inner;
  record.text = std::pmr::string(node_text(note));
  record.before = model_node(candidates.previous);
  record.under = pending.parent != nullptr ? pending.parent : model_node(candidates.parent);
  record.after = model_node(candidates.next);

  const std::optional<NodeLink> owner = select_comment_owner(record, candidates, pending);
  if (!owner) {
    DiagnosticArgs args{DocumentSegment::from_cst(note), DiagnosticCode(std::string_view("comment")),
                        DiagnosticSeverity::warning};
    report(args, "Could not attach comment to a symbol");
    return;
  }
  ParseResult& result = *document_->parse_result_;
  std::pmr::memory_resource* resource = document_->memory_resource();
  switch (owner->kind()) {
    case NodeLink::Kind::Node:
      owner->as_node()->append_comment(std::move(record));
      break;
    case NodeLink::Kind::Reference:
      detail::append_comment(result.references[owner->id()].comments, resource, std::move(record));
      break;
    case NodeLink::Kind::Segment: {
      const ReferenceSegment& segment = result.segments[owner->id()];
      Reference& reference = result.references[segment.reference.raw];
      if (record.position != CommentPosition::inner && record.name.empty()) {
        record.name = StringID(fmt::format("{}-{}", record.position, owner->id() - reference.first_segment));
      }
      detail::append_comment(reference.comments, resource, std::move(record));
      break;
    }
  }
}

std::optional<NodeLink> SourceFileBuilder::select_comment_owner(AstComment& note,
                                                                const CommentCandidates& candidates,
                                                                const PendingComment& pending) {
  CommentPosition position = CommentPosition::inner;
  std::optional<NodeLink> owner = candidates.parent;
  const bool has_previous = pending.previous_element.has_value();
  const bool has_next = pending.next_element.has_value();
  const auto leading = [&] {
    position = CommentPosition::leading;
    owner = candidates.next;
  };
  // After an opening brace the note belongs inside the body; after anything else to the element before.
  const auto brace_rule = [&] {
    if (pending.previous_non_extra &&
        static_cast<std::uint16_t>(pending.previous_non_extra->symbol()) == language_->block_open()) {
      position = CommentPosition::inner;
      owner = candidates.parent;
    } else {
      position = CommentPosition::trailing;
      owner = candidates.previous;
    }
  };
  switch (note.placement) {
    case 1:
      if (has_next) {
        leading();
      } else if (has_previous) {
        brace_rule();
      }
      break;
    case 2:
      if (has_previous && has_next) {
        if (pending.next_non_extra == pending.next_element) {
          leading();
        } else {
          position = CommentPosition::trailing;
          owner = candidates.previous;
        }
      } else if (has_next) {
        leading();
      } else if (has_previous) {
        brace_rule();
      }
      break;
    default:
      if (has_previous) {
        brace_rule();
      } else if (has_next) {
        leading();
      }
      break;
  }
  note.position = position;
  return owner;
}

}  // namespace norvex

#pragma once
// SourceFileBuilder: the language-independent half of turning a document's text into its tree of model
// nodes. It parses the text (reusing the text document's previous tree), keeps an explicit stack of work
// items in place of recursion so that deep models cannot exhaust the thread's stack, iterates syntax
// children for the language builder while sorting out syntax errors, missing tokens and notes, keeps the
// document's reference and segment tables, reports syntax problems as "parsing-error" diagnostics, and
// at the end orders the references and attaches the collected notes.
//
// One builder serves one build at a time on one thread: `build` begins a build and returns a `Finalizer`;
// the walk (`next_item`, the language builder's work on each item, `push_child`, `children`) runs while
// the `Finalizer` lives, and its destructor completes the build. During a build the builder holds the
// text document's exclusive lock; the model document is locked by the caller.

#include <fmt/format.h>

#include <cstdint>
#include <iterator>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basic_parser/cst_navigation.hpp"
#include "basic_parser/diagnostic.hpp"
#include "basic_parser/diagnostic_format.hpp"
#include "basic_parser/document.hpp"
#include "basic_parser/language/language_data.hpp"
#include "core/intrusive_refcount.hpp"

namespace norvex {

struct BuildOptions {
  DiagnosticReporter reporter = default_reporter();
  // Collect notes and attach them to model nodes and references.
  bool attach_comments = false;
};

// Grammar symbol 1 of both grammars: the name token.
inline constexpr std::uint16_t name_symbol = 1;

class SourceFileBuilder {
 public:
  struct WorkItem {
    // The node under which the item is built; null for items owned by no built node (children of error
    // nodes and of transparent syntax nodes).
    BasicAstNode* parent = nullptr;
    // A node built in advance, or the node built for the item.
    BasicAstNode* node = nullptr;
    CstNode cst;
    std::optional<tree_sitter::FieldId> field;
  };

  // One note met among the children of a syntax node, waiting for its owner. The three "next" nodes are
  // filled while the iteration goes on: the first child after the note, the first non-extra one, and the
  // first one that maps to a model element.
  struct PendingComment {
    CstNode iterated;
    BasicAstNode* parent = nullptr;
    CstNode note;
    std::optional<CstNode> previous_non_extra;
    std::optional<CstNode> previous_element;
    std::optional<CstNode> next;
    std::optional<CstNode> next_non_extra;
    std::optional<CstNode> next_element;
  };

  // The links of what was built from a note's neighbours, where found.
  struct CommentCandidates {
    std::optional<NodeLink> previous;
    std::optional<NodeLink> parent;
    std::optional<NodeLink> next;
  };

  struct CursorEntry;

  // A counted handle to a pooled cursor, positioned on its root node when borrowed.
  class BorrowedCursor {
   public:
    BorrowedCursor() noexcept = default;
    explicit BorrowedCursor(CursorEntry* entry) noexcept;
    BorrowedCursor(const BorrowedCursor& other) noexcept;
    BorrowedCursor(BorrowedCursor&& other) noexcept;
    BorrowedCursor& operator=(BorrowedCursor other) noexcept;
    ~BorrowedCursor();

    tree_sitter::TreeCursor* operator->() const;
    tree_sitter::TreeCursor& operator*() const;
    BasicAstNode* parent() const;
    CstNode root_node() const;
    CursorEntry* entry() const noexcept { return item_; }
    void reset() noexcept;

   private:
    CursorEntry* item_ = nullptr;
  };

  struct Child {
    CstNode node;
    std::optional<tree_sitter::FieldId> field;
  };

  // The children of a syntax node that are to be built: missing tokens and error nodes are reported and
  // skipped, notes are collected, anonymous tokens without a field are skipped.
  class ChildRange {
   public:
    class iterator {
     public:
      using value_type = Child;
      using difference_type = std::ptrdiff_t;
      explicit iterator(ChildRange* range) noexcept : range_(range) {}
      const Child& operator*() const { return *range_->current_; }
      const Child* operator->() const { return &*range_->current_; }
      iterator& operator++() {
        range_->advance();
        return *this;
      }
      void operator++(int) { range_->advance(); }
      friend bool operator==(const iterator& it, std::default_sentinel_t) noexcept {
        return it.range_->done();
      }

     private:
      ChildRange* range_;
    };

    iterator begin();
    std::default_sentinel_t end() const noexcept { return {}; }
    bool done() const noexcept { return !current_; }

   private:
    friend class SourceFileBuilder;
    ChildRange(SourceFileBuilder& builder, BorrowedCursor cursor) noexcept
        : builder_(&builder), cursor_(std::move(cursor)) {}
    void advance();
    // Classifies the cursor's current child: true when it is to be yielded.
    bool classify();
    void finish();

    SourceFileBuilder* builder_;
    BorrowedCursor cursor_;
    std::optional<Child> current_;
    std::optional<CstNode> previous_non_extra_;
    std::optional<CstNode> previous_element_;
    bool started_ = false;
    bool ended_ = false;
  };

  // Completes the build when destroyed: the reference pass, the notes, the build state `Parsed`; then
  // releases the text lock and returns the builder to its idle state.
  class Finalizer {
   public:
    explicit Finalizer(SourceFileBuilder* builder) noexcept : builder_(builder) {}
    Finalizer(Finalizer&& other) noexcept : builder_(std::exchange(other.builder_, nullptr)) {}
    Finalizer& operator=(Finalizer&&) = delete;
    Finalizer(const Finalizer&) = delete;
    ~Finalizer();

   private:
    SourceFileBuilder* builder_;
  };

  explicit SourceFileBuilder(const LanguageData& language);
  SourceFileBuilder(const SourceFileBuilder&) = delete;
  SourceFileBuilder& operator=(const SourceFileBuilder&) = delete;
  virtual ~SourceFileBuilder();

  // Parses the document's text document under its exclusive lock, reusing its previous tree, and puts a
  // copy of the tree in the document's parse result (cleared in place when there is one). A parse that
  // gives no tree throws `std::bad_optional_access`.
  static void parse(BasicDocument& document, tree_sitter::Parser& parser);

  // Begins a build of the document from the given text document, or from the document's own (whose
  // exclusive lock the builder then holds until the build ends). The document is parsed unless it holds
  // a parse of the text's current version; the root syntax node is the first work item.
  Finalizer build(Ref<BasicDocument>&& document, TextDocument* text, const BuildOptions& options);
  // Walks the tree that the text document holds, without a model document.
  Finalizer build(const shared_text_document_t& text, const BuildOptions& options);
  // Only takes the document over; nothing is parsed or pushed.
  Finalizer build(Ref<BasicDocument>&& document);

  // The next item to build, in pre-order with children in source order; empty when the walk is over.
  // The content of an error node is scheduled in its place, as items without a parent.
  std::optional<WorkItem> next_item();
  // Schedules a syntax node; leaves are not scheduled.
  void push_child(BasicAstNode* parent, const CstNode& node, std::optional<tree_sitter::FieldId> field,
                  BasicAstNode* prebuilt = nullptr);
  // Schedules a batch, popped in span order.
  void push_children(std::span<const WorkItem> items);
  ChildRange children(const CstNode& node, BasicAstNode* parent);
  BorrowedCursor borrow_cursor(const CstNode& node, BasicAstNode* parent);

  // The node's bytes of the builder's text; empty without a text.
  std::string_view node_text(const CstNode& node) const noexcept;
  std::optional<std::string_view> symbol_name(const CstNode& node) const;
  std::optional<SymbolType> node_type(const CstNode& node) const;

  // Hands a diagnostic to the build's reporter with the builder's source; the message is formatted only
  // if the reporter wants it.
  void vreport(DiagnosticArgs& args, fmt::string_view format, fmt::format_args arguments);
  template <class... Args>
  void report(DiagnosticArgs& args, fmt::format_string<Args...> format, Args&&... arguments) {
    vreport(args, fmt::string_view(format), fmt::make_format_args(arguments...));
  }

  // Appends a reference with no segments yet and returns its index.
  static ReferenceID add_reference(BasicDocument& document, BasicAstNode& scope, const CstNode& node,
                                   std::optional<tree_sitter::FieldId> field, std::uint8_t kind,
                                   ReferenceMetadata metadata, bool partial);
  // Appends a name segment to the newest reference; any other reference is a broken contract.
  static ReferenceSegmentID add_reference_segment(BasicDocument& document, ReferenceID reference,
                                                  StringID name, const CstNode& node);
  static void assign_reference_scope(BasicDocument& document, ReferenceID id, BasicAstNode& node);
  ReferenceMetadata& reference_metadata(ReferenceID reference);

  const LanguageData& language() const noexcept { return *language_; }
  // The text of the current build; null when the builder has none.
  const TextDocument* text() const noexcept { return text_; }
  BasicDocument* document() const noexcept { return document_.get(); }
  const BuildOptions& options() const noexcept { return options_; }
  std::size_t cursor_block_count() const noexcept { return cursor_blocks_.size(); }

  // The syntax-error reports. Each problem is reported once, when the walk meets its node as a child.
  virtual void report_missing_node(const CstNode& node, BasicAstNode* parent, const CstNode& iterated);
  // Reports the error and, unless its content is only stray tokens, schedules the content.
  virtual void report_error_node(const CstNode& node, BasicAstNode* parent, const CstNode& iterated);
  // Chooses the owner and position of a note: the base rule looks at the note's placement, its neighbours
  // and a preceding "{".
  virtual std::optional<NodeLink> select_comment_owner(AstComment& note, const CommentCandidates& candidates,
                                                       const PendingComment& pending);

  void report_unexpected_token(const CstNode& node);
  void report_unexpected(const CstNode& node, tree_sitter::StateId state);
  void report_with_expected(DiagnosticArgs& args, std::string_view message, const CstNode& node,
                            tree_sitter::StateId state);
  // The quoted names of the symbols that the grammar accepts in the state, in the order of its lookahead
  // iterator, without hidden ones ("_" first).
  void expected_symbols(fmt::memory_buffer& out, const CstNode& node, tree_sitter::StateId state) const;
  bool report_stray_tokens(const CstNode& node);
  bool report_syntax_errors(const CstNode& node);

 private:
  friend class ChildRange;
  friend class Finalizer;
  struct CursorBlock;

  // Reports an error node; true when its content is to be walked.
  bool diagnose_error_node(const CstNode& node, const CstNode& iterated);
  bool report_stray_name(const CstNode& node, const CstNode& iterated);
  void parse_for_build(BasicDocument& document);
  void close_segment() noexcept;
  void push_item(const WorkItem& item);
  CursorEntry& acquire_cursor_entry(const CstNode& node);
  DiagnosticContext source_descriptor() const noexcept;
  void finish();
  void reset_to_idle() noexcept;
  void reference_pass();
  void attach_notes();
  void attach_note(const PendingComment& pending);
  void release_text_lock() noexcept;

  using TextGuard = SharedMutex<TextDocument, SharedMutexRef>::WriteGuard;

  std::optional<TextGuard> text_lock_;
  shared_text_document_t text_holder_;
  TextDocument* text_ = nullptr;
  tree_sitter::Parser parser_;
  BuildOptions options_;
  const LanguageData* language_;
  std::string source_name_;
  std::pmr::memory_resource* cursor_resource_;
  std::pmr::vector<CursorBlock*> cursor_blocks_;
  std::vector<WorkItem> work_;
  BasicAstNode* segment_owner_ = nullptr;
  std::uint64_t segment_start_ = 0;
  Ref<BasicDocument> document_;
  std::vector<PendingComment> notes_;
};

}  // namespace norvex

#pragma once

// A thin layer over the tree-sitter runtime: value and owning classes over its C handles, with
// empty optionals instead of null handles, checked narrowing of lengths to the runtime's 32-bit
// sizes, and spans over the arrays it returns. Every operation wraps one runtime call.

#include <tree_sitter/api.h>

#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tree_sitter/detail/cursor_fields.h"
#include "tree_sitter/span.hpp"

namespace tree_sitter {

// Identifiers of a grammar symbol, field and parse state. 0 of Symbol and FieldId means "none" at
// the runtime boundary and is never held by an engaged optional.
enum class Symbol : std::uint16_t {};
enum class FieldId : std::uint16_t {};
enum class StateId : std::uint16_t {};

class LookaheadIterator;

struct LanguageMetadata {
  std::uint8_t major;
  std::uint8_t minor;
  std::uint8_t patch;
};

// A runtime language record. Grammars are static data, so the handle owns nothing in practice;
// the destructor still releases the pointer through the runtime.
class LanguageRef {
 public:
  explicit LanguageRef(const TSLanguage* language = nullptr) noexcept : language_(language) {}
  LanguageRef(const LanguageRef& other) noexcept = default;
  LanguageRef& operator=(const LanguageRef& other) noexcept = default;
  LanguageRef(LanguageRef&& other) noexcept : language_(std::exchange(other.language_, nullptr)) {}
  LanguageRef& operator=(LanguageRef&& other) noexcept {
    if (this != &other) language_ = std::exchange(other.language_, nullptr);
    return *this;
  }
  ~LanguageRef();

  LanguageRef copy() const;
  const TSLanguage* get() const noexcept { return language_; }

  std::uint32_t symbol_count() const;
  std::uint32_t state_count() const;
  std::optional<std::string_view> symbol_name(Symbol symbol) const;
  std::optional<Symbol> symbol_for_name(std::string_view name, bool is_named) const;
  std::uint32_t field_count() const;
  std::optional<std::string_view> field_name_for_id(FieldId field) const;
  std::optional<FieldId> field_id_for_name(std::string_view name) const;
  Span<const Symbol> supertypes() const;
  Span<const Symbol> subtypes(Symbol supertype) const;
  TSSymbolType symbol_type(Symbol symbol) const;
  // The runtime keeps one version number per record, its ABI version.
  std::uint32_t version() const;
  std::uint32_t abi_version() const;
  std::optional<LanguageMetadata> metadata() const;
  StateId next_state(StateId state, Symbol symbol) const;
  std::optional<std::string_view> name() const;
  bool is_wasm() const;
  std::optional<LookaheadIterator> lookahead_iterator(StateId state) const;

 private:
  const TSLanguage* language_;
};

// A syntax node: the runtime's TSNode by value. Never null outside an empty optional.
class Node {
 public:
  explicit Node(TSNode node) noexcept : node_(node) {}
  const TSNode& raw() const noexcept { return node_; }

  std::uintptr_t id() const noexcept { return reinterpret_cast<std::uintptr_t>(node_.id); }
  std::string_view type() const;
  std::string_view grammar_type() const;
  Symbol symbol() const;
  Symbol grammar_symbol() const;
  LanguageRef language() const;
  std::uint32_t start_byte() const;
  std::uint32_t end_byte() const;
  TSPoint start_point() const;
  TSPoint end_point() const;
  OwnedSpan<char> string() const;
  bool is_named() const;
  bool is_missing() const;
  bool is_extra() const;
  bool has_changes() const;
  bool has_error() const;
  bool is_error() const;
  StateId parse_state() const;
  StateId next_parse_state() const;
  std::optional<Node> parent() const;
  std::optional<Node> child_with_descendant(const Node& descendant) const;
  std::optional<Node> child(std::uint32_t index) const;
  std::optional<Node> named_child(std::uint32_t index) const;
  std::uint32_t child_count() const;
  std::uint32_t named_child_count() const;
  std::uint32_t descendant_count() const;
  std::optional<std::string_view> field_name_for_child(std::uint32_t index) const;
  std::optional<std::string_view> field_name_for_named_child(std::uint32_t index) const;
  std::optional<Node> child_by_field_name(std::string_view name) const;
  std::optional<Node> child_by_field_id(FieldId field) const;
  std::optional<Node> next_sibling() const;
  std::optional<Node> prev_sibling() const;
  std::optional<Node> next_named_sibling() const;
  std::optional<Node> prev_named_sibling() const;
  std::optional<Node> first_child_for_byte(std::uint32_t byte) const;
  std::optional<Node> first_named_child_for_byte(std::uint32_t byte) const;
  std::optional<Node> descendant_for_byte_range(std::uint32_t start, std::uint32_t end) const;
  std::optional<Node> named_descendant_for_byte_range(std::uint32_t start, std::uint32_t end) const;
  std::optional<Node> descendant_for_point_range(TSPoint start, TSPoint end) const;
  std::optional<Node> named_descendant_for_point_range(TSPoint start, TSPoint end) const;
  void edit(const TSInputEdit& edit);
  // The node's text within `source`; empty when the source ends before the node does.
  std::string_view text(std::string_view source) const noexcept;

  // Equality is identity: the same node of the same tree.
  friend bool operator==(const Node& a, const Node& b) noexcept;
  // Ordering is by span: start byte, then end byte.
  friend std::weak_ordering operator<=>(const Node& a, const Node& b) noexcept;

 private:
  TSNode node_;
};

// Wraps a runtime node, mapping the null node to an empty optional.
std::optional<Node> make_node(TSNode node) noexcept;

class TreeCursor {
 public:
  explicit TreeCursor(const Node& node);
  TreeCursor(TreeCursor&& other) noexcept;
  TreeCursor& operator=(TreeCursor&& other) noexcept;
  TreeCursor(const TreeCursor&) = delete;
  TreeCursor& operator=(const TreeCursor&) = delete;
  ~TreeCursor();

  TSTreeCursor* raw() noexcept { return &cursor_; }
  const TSTreeCursor* raw() const noexcept { return &cursor_; }

  void reset(const Node& node);
  void reset_to(const TreeCursor& other);
  TreeCursor copy() const;
  Node current_node() const;
  std::optional<std::string_view> current_field_name() const;
  std::optional<FieldId> current_field_id() const;
  bool goto_parent();
  bool goto_next_sibling();
  bool goto_previous_sibling();
  bool goto_first_child();
  bool goto_last_child();
  void goto_descendant(std::uint32_t index);
  std::uint32_t current_descendant_index() const;
  std::uint32_t current_depth() const;
  std::int64_t goto_first_child_for_byte(std::uint32_t byte);
  std::int64_t goto_first_child_for_point(TSPoint point);

 private:
  explicit TreeCursor(TSTreeCursor cursor) noexcept : cursor_(cursor) {}
  // Forgets what the field lookup remembered of the cursor's stack: the cursor moved to another root.
  void forget_levels() noexcept;

  TSTreeCursor cursor_;
  // What each hidden level of the stack hands down to its content, kept between field lookups so that
  // a walk through deeply nested hidden nodes stays linear.
  mutable std::vector<NorvexCursorLevel> levels_;
};

class Tree {
 public:
  // Takes ownership; a null pointer is a broken contract.
  explicit Tree(TSTree* tree);
  // Copies the given tree.
  explicit Tree(const TSTree* tree);
  Tree(const Tree& other);
  Tree& operator=(const Tree& other);
  Tree(Tree&& other) noexcept : tree_(std::exchange(other.tree_, nullptr)) {}
  Tree& operator=(Tree&& other) noexcept;
  ~Tree();

  TSTree* get() const noexcept { return tree_; }
  TSTree* release() noexcept { return std::exchange(tree_, nullptr); }

  Node root_node() const;
  Node root_node_with_offset(std::uint32_t offset_bytes, TSPoint offset_extent) const;
  LanguageRef language() const;
  OwnedSpan<TSRange> included_ranges() const;
  void edit(const TSInputEdit& edit);
  static OwnedSpan<TSRange> changed_ranges(const Tree& old_tree, const Tree& new_tree);
  void print_dot_graph(int file_descriptor) const;

 private:
  TSTree* tree_;
};

using Logger = std::function<void(TSLogType, std::string_view)>;

namespace detail {
// Installed as the runtime's log callback with the Logger as payload; drops empty messages.
void logger_trampoline(void* payload, TSLogType type, const char* message);
}  // namespace detail

class Parser {
 public:
  Parser();
  Parser(Parser&& other) noexcept;
  Parser& operator=(Parser&& other) noexcept;
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  ~Parser();

  TSParser* get() const noexcept { return parser_; }

  std::optional<LanguageRef> language() const;
  bool set_language(const LanguageRef& language);
  bool set_included_ranges(Span<const TSRange> ranges);
  Span<const TSRange> included_ranges() const;
  std::optional<Tree> parse(const Tree* old_tree, TSInput input);
  std::optional<Tree> parse_with_options(const Tree* old_tree, TSInput input, TSParseOptions options);
  std::optional<Tree> parse_string(std::string_view text, const Tree* old_tree = nullptr);
  std::optional<Tree> parse_string_encoding(std::string_view text, TSInputEncoding encoding,
                                            const Tree* old_tree = nullptr);
  void reset();
  // This runtime has no time-out or cancellation flag of its own: both are applied through the
  // progress callback of every parse that does not bring its own options.
  void set_timeout_micros(std::uint64_t microseconds) noexcept { timeout_micros_ = microseconds; }
  std::uint64_t timeout_micros() const noexcept { return timeout_micros_; }
  void set_cancellation_flag(const std::size_t* flag) noexcept { cancellation_flag_ = flag; }
  const std::size_t* cancellation_flag() const noexcept { return cancellation_flag_; }
  void set_logger(Logger logger);
  Logger* logger() const;
  void print_dot_graphs(int file_descriptor);
  void set_wasm_store(TSWasmStore* store);
  std::optional<TSWasmStore*> take_wasm_store();

 private:
  std::optional<Tree> parse_checked(const Tree* old_tree, TSInput input);
  void destroy_logger();

  TSParser* parser_;
  std::uint64_t timeout_micros_ = 0;
  const std::size_t* cancellation_flag_ = nullptr;
};

struct QueryError {
  std::uint64_t row = 0;
  std::uint64_t column = 0;
  std::uint64_t offset = 0;
  std::string message;
  TSQueryError kind = TSQueryErrorNone;
};

class Query {
 public:
  static std::expected<Query, QueryError> create(const LanguageRef& language, std::string_view source);
  Query(Query&& other) noexcept : query_(std::exchange(other.query_, nullptr)) {}
  Query& operator=(Query&& other) noexcept;
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  ~Query();

  TSQuery* get() const noexcept { return query_; }

  std::uint32_t pattern_count() const;
  std::uint32_t capture_count() const;
  std::uint32_t string_count() const;
  std::uint32_t start_byte_for_pattern(std::uint32_t pattern) const;
  std::uint32_t end_byte_for_pattern(std::uint32_t pattern) const;
  Span<const TSQueryPredicateStep> predicates_for_pattern(std::uint32_t pattern) const;
  bool is_pattern_rooted(std::uint32_t pattern) const;
  bool is_pattern_non_local(std::uint32_t pattern) const;
  bool is_pattern_guaranteed_at_step(std::uint32_t byte_offset) const;
  std::string_view capture_name_for_id(std::uint32_t capture) const;
  std::string_view string_value_for_id(std::uint32_t string) const;
  TSQuantifier capture_quantifier_for_id(std::uint32_t pattern, std::uint32_t capture) const;
  void disable_capture(std::string_view name);
  void disable_pattern(std::uint32_t pattern);

 private:
  explicit Query(TSQuery* query) noexcept : query_(query) {}
  TSQuery* query_;
};

struct QueryMatch {
  std::uint32_t id;
  std::uint16_t pattern_index;
  Span<const TSQueryCapture> captures;
};

class QueryCursor {
 public:
  QueryCursor();
  QueryCursor(QueryCursor&& other) noexcept;
  QueryCursor& operator=(QueryCursor&& other) noexcept;
  QueryCursor(const QueryCursor&) = delete;
  QueryCursor& operator=(const QueryCursor&) = delete;
  ~QueryCursor();

  TSQueryCursor* get() const noexcept { return cursor_; }

  void exec(const Query& query, const Node& node);
  // The options are copied into the cursor: the runtime keeps a pointer to them and calls their
  // progress callback while matches are walked, long after this call returns.
  void exec_with_options(const Query& query, const Node& node, const TSQueryCursorOptions& options);
  bool did_exceed_match_limit() const;
  std::uint32_t match_limit() const;
  void set_match_limit(std::uint32_t limit);
  // Applied through the progress callback of `exec`, as this runtime has no time-out of its own.
  void set_timeout_micros(std::uint64_t microseconds) noexcept { timeout_micros_ = microseconds; }
  std::uint64_t timeout_micros() const noexcept { return timeout_micros_; }
  bool set_byte_range(std::uint32_t start, std::uint32_t end);
  bool set_point_range(TSPoint start, TSPoint end);
  std::optional<QueryMatch> next_match();
  void remove_match(std::uint32_t id);
  std::optional<std::pair<QueryMatch, std::uint32_t>> next_capture();
  void set_max_start_depth(std::uint32_t depth);

 private:
  // What the runtime reads through the options pointer of the last exec: it lives on the heap so
  // that its address survives a move of the cursor, and as long as the runtime cursor does.
  struct ExecOptions {
    std::uint64_t deadline = 0;
    TSQueryCursorOptions options{};
  };

  TSQueryCursor* cursor_;
  std::uint64_t timeout_micros_ = 0;
  std::unique_ptr<ExecOptions> exec_options_;
};

class LookaheadIterator {
 public:
  LookaheadIterator(LookaheadIterator&& other) noexcept
      : iterator_(std::exchange(other.iterator_, nullptr)) {}
  LookaheadIterator& operator=(LookaheadIterator&& other) noexcept;
  LookaheadIterator(const LookaheadIterator&) = delete;
  LookaheadIterator& operator=(const LookaheadIterator&) = delete;
  ~LookaheadIterator();

  TSLookaheadIterator* get() const noexcept { return iterator_; }

  bool reset_state(StateId state);
  bool reset(const LanguageRef& language, StateId state);
  LanguageRef language() const;
  bool next();
  Symbol current_symbol() const;
  std::string_view current_symbol_name() const;

 private:
  friend class LanguageRef;
  explicit LookaheadIterator(TSLookaheadIterator* iterator) noexcept : iterator_(iterator) {}
  TSLookaheadIterator* iterator_;
};

// Installs the runtime's allocation functions; a null argument selects the C library's own. The
// runtime releases every block with the function installed at that time: call this before any
// parser, tree, cursor or query exists. Builds without sanitizers start with mimalloc's functions.
void set_allocator(void* (*new_malloc)(std::size_t), void* (*new_calloc)(std::size_t, std::size_t),
                   void* (*new_realloc)(void*, std::size_t), void (*new_free)(void*));

}  // namespace tree_sitter

// TSPoint and TSRange live in the global namespace, so their operators do too.
bool operator==(const TSPoint& a, const TSPoint& b) noexcept;
std::strong_ordering operator<=>(const TSPoint& a, const TSPoint& b) noexcept;
// Ranges compare by their byte bounds only.
bool operator==(const TSRange& a, const TSRange& b) noexcept;
std::strong_ordering operator<=>(const TSRange& a, const TSRange& b) noexcept;

namespace norvex {
using CstNode = tree_sitter::Node;
}

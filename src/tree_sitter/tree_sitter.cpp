#include "tree_sitter/tree_sitter.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gsl/narrow>
#include <new>
#include <vector>

#include "core/contract.hpp"

#if defined(NORVEX_RUNTIME_MIMALLOC)
#include <mimalloc.h>
#endif

// The runtime's current release function (public in the runtime, declared in a header of its own).
extern "C" void (*ts_current_free)(void*);

namespace tree_sitter {

namespace detail {
void throw_out_of_range(std::size_t index, std::size_t size) {
  throw std::out_of_range(fmt::format("Index {} is out of bounds for size {}", index, size));
}
}  // namespace detail

namespace {

// Lengths handed to the runtime are 32-bit; anything longer is refused before the call.
std::uint32_t narrow_length(std::size_t length) { return gsl::narrow<std::uint32_t>(length); }

std::optional<std::string_view> optional_string(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string_view(text, std::strlen(text));
}

std::string_view string_or_empty(const char* text) {
  return text == nullptr ? std::string_view() : std::string_view(text, std::strlen(text));
}

std::uint64_t now_micros() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

std::optional<Node> make_node(TSNode node) noexcept {
  if (ts_node_is_null(node)) return std::nullopt;
  return Node(node);
}

// ---- LanguageRef

LanguageRef::~LanguageRef() {
  if (language_ != nullptr) ts_language_delete(language_);
}

LanguageRef LanguageRef::copy() const { return LanguageRef(ts_language_copy(language_)); }
std::uint32_t LanguageRef::symbol_count() const { return ts_language_symbol_count(language_); }
std::uint32_t LanguageRef::state_count() const { return ts_language_state_count(language_); }

std::optional<std::string_view> LanguageRef::symbol_name(Symbol symbol) const {
  return optional_string(ts_language_symbol_name(language_, static_cast<TSSymbol>(symbol)));
}

std::optional<Symbol> LanguageRef::symbol_for_name(std::string_view name, bool is_named) const {
  const TSSymbol symbol =
      ts_language_symbol_for_name(language_, name.data(), narrow_length(name.size()), is_named);
  if (symbol == 0) return std::nullopt;
  return Symbol{symbol};
}

std::uint32_t LanguageRef::field_count() const { return ts_language_field_count(language_); }

std::optional<std::string_view> LanguageRef::field_name_for_id(FieldId field) const {
  return optional_string(ts_language_field_name_for_id(language_, static_cast<TSFieldId>(field)));
}

std::optional<FieldId> LanguageRef::field_id_for_name(std::string_view name) const {
  const TSFieldId field = ts_language_field_id_for_name(language_, name.data(), narrow_length(name.size()));
  if (field == 0) return std::nullopt;
  return FieldId{field};
}

Span<const Symbol> LanguageRef::supertypes() const {
  std::uint32_t length = 0;
  const TSSymbol* symbols = ts_language_supertypes(language_, &length);
  return Span<const Symbol>(std::span<const Symbol>(reinterpret_cast<const Symbol*>(symbols), length));
}

Span<const Symbol> LanguageRef::subtypes(Symbol supertype) const {
  std::uint32_t length = 0;
  const TSSymbol* symbols = ts_language_subtypes(language_, static_cast<TSSymbol>(supertype), &length);
  return Span<const Symbol>(std::span<const Symbol>(reinterpret_cast<const Symbol*>(symbols), length));
}

TSSymbolType LanguageRef::symbol_type(Symbol symbol) const {
  const auto value = static_cast<TSSymbol>(symbol);
  // The error-repeat and error symbols lie outside the record's metadata table.
  if (value == 0xFFFE) return TSSymbolTypeAuxiliary;
  if (value == 0xFFFF) return TSSymbolTypeRegular;
  return ts_language_symbol_type(language_, value);
}

std::uint32_t LanguageRef::version() const { return ts_language_abi_version(language_); }
std::uint32_t LanguageRef::abi_version() const { return ts_language_abi_version(language_); }

std::optional<LanguageMetadata> LanguageRef::metadata() const {
  const TSLanguageMetadata* metadata = ts_language_metadata(language_);
  if (metadata == nullptr) return std::nullopt;
  return LanguageMetadata{metadata->major_version, metadata->minor_version, metadata->patch_version};
}

StateId LanguageRef::next_state(StateId state, Symbol symbol) const {
  return StateId{
      ts_language_next_state(language_, static_cast<TSStateId>(state), static_cast<TSSymbol>(symbol))};
}

std::optional<std::string_view> LanguageRef::name() const {
  return optional_string(ts_language_name(language_));
}
bool LanguageRef::is_wasm() const { return ts_language_is_wasm(language_); }

std::optional<LookaheadIterator> LanguageRef::lookahead_iterator(StateId state) const {
  TSLookaheadIterator* iterator = ts_lookahead_iterator_new(language_, static_cast<TSStateId>(state));
  if (iterator == nullptr) return std::nullopt;
  return LookaheadIterator(iterator);
}

// ---- Node

std::string_view Node::type() const { return string_or_empty(ts_node_type(node_)); }
std::string_view Node::grammar_type() const { return string_or_empty(ts_node_grammar_type(node_)); }
Symbol Node::symbol() const { return Symbol{ts_node_symbol(node_)}; }
Symbol Node::grammar_symbol() const { return Symbol{ts_node_grammar_symbol(node_)}; }
LanguageRef Node::language() const { return LanguageRef(ts_node_language(node_)); }
std::uint32_t Node::start_byte() const { return ts_node_start_byte(node_); }
std::uint32_t Node::end_byte() const { return ts_node_end_byte(node_); }
TSPoint Node::start_point() const { return ts_node_start_point(node_); }
TSPoint Node::end_point() const { return ts_node_end_point(node_); }

OwnedSpan<char> Node::string() const {
  char* text = ts_node_string(node_);
  return OwnedSpan<char>(text, text == nullptr ? 0 : std::strlen(text));
}

bool Node::is_named() const { return ts_node_is_named(node_); }
bool Node::is_missing() const { return ts_node_is_missing(node_); }
bool Node::is_extra() const { return ts_node_is_extra(node_); }
bool Node::has_changes() const { return ts_node_has_changes(node_); }
bool Node::has_error() const { return ts_node_has_error(node_); }
bool Node::is_error() const { return ts_node_is_error(node_); }
StateId Node::parse_state() const { return StateId{ts_node_parse_state(node_)}; }
StateId Node::next_parse_state() const { return StateId{ts_node_next_parse_state(node_)}; }
std::optional<Node> Node::parent() const { return make_node(ts_node_parent(node_)); }

std::optional<Node> Node::child_with_descendant(const Node& descendant) const {
  return make_node(ts_node_child_with_descendant(node_, descendant.node_));
}

std::optional<Node> Node::child(std::uint32_t index) const { return make_node(ts_node_child(node_, index)); }
std::optional<Node> Node::named_child(std::uint32_t index) const {
  return make_node(ts_node_named_child(node_, index));
}
std::uint32_t Node::child_count() const { return ts_node_child_count(node_); }
std::uint32_t Node::named_child_count() const { return ts_node_named_child_count(node_); }
std::uint32_t Node::descendant_count() const { return ts_node_descendant_count(node_); }

std::optional<std::string_view> Node::field_name_for_child(std::uint32_t index) const {
  return optional_string(ts_node_field_name_for_child(node_, index));
}
std::optional<std::string_view> Node::field_name_for_named_child(std::uint32_t index) const {
  return optional_string(ts_node_field_name_for_named_child(node_, index));
}

std::optional<Node> Node::child_by_field_name(std::string_view name) const {
  return make_node(ts_node_child_by_field_name(node_, name.data(), narrow_length(name.size())));
}
std::optional<Node> Node::child_by_field_id(FieldId field) const {
  return make_node(ts_node_child_by_field_id(node_, static_cast<TSFieldId>(field)));
}

std::optional<Node> Node::next_sibling() const { return make_node(ts_node_next_sibling(node_)); }
std::optional<Node> Node::prev_sibling() const { return make_node(ts_node_prev_sibling(node_)); }
std::optional<Node> Node::next_named_sibling() const { return make_node(ts_node_next_named_sibling(node_)); }
std::optional<Node> Node::prev_named_sibling() const { return make_node(ts_node_prev_named_sibling(node_)); }

std::optional<Node> Node::first_child_for_byte(std::uint32_t byte) const {
  return make_node(ts_node_first_child_for_byte(node_, byte));
}
std::optional<Node> Node::first_named_child_for_byte(std::uint32_t byte) const {
  return make_node(ts_node_first_named_child_for_byte(node_, byte));
}
std::optional<Node> Node::descendant_for_byte_range(std::uint32_t start, std::uint32_t end) const {
  return make_node(ts_node_descendant_for_byte_range(node_, start, end));
}
std::optional<Node> Node::named_descendant_for_byte_range(std::uint32_t start, std::uint32_t end) const {
  return make_node(ts_node_named_descendant_for_byte_range(node_, start, end));
}
std::optional<Node> Node::descendant_for_point_range(TSPoint start, TSPoint end) const {
  return make_node(ts_node_descendant_for_point_range(node_, start, end));
}
std::optional<Node> Node::named_descendant_for_point_range(TSPoint start, TSPoint end) const {
  return make_node(ts_node_named_descendant_for_point_range(node_, start, end));
}

void Node::edit(const TSInputEdit& edit) { ts_node_edit(&node_, &edit); }

std::string_view Node::text(std::string_view source) const noexcept {
  const std::uint32_t start = ts_node_start_byte(node_);
  const std::uint32_t end = ts_node_end_byte(node_);
  if (source.size() < end || end < start) return {};
  return source.substr(start, end - start);
}

bool operator==(const Node& a, const Node& b) noexcept { return ts_node_eq(a.node_, b.node_); }

std::weak_ordering operator<=>(const Node& a, const Node& b) noexcept {
  const std::uint32_t a_start = ts_node_start_byte(a.node_);
  const std::uint32_t b_start = ts_node_start_byte(b.node_);
  if (a_start != b_start) return a_start <=> b_start;
  const std::uint32_t a_end = ts_node_end_byte(a.node_);
  const std::uint32_t b_end = ts_node_end_byte(b.node_);
  return a_end <=> b_end;
}

// ---- TreeCursor

TreeCursor::TreeCursor(const Node& node) : cursor_(ts_tree_cursor_new(node.raw())) {}

TreeCursor::TreeCursor(TreeCursor&& other) noexcept
    : cursor_(other.cursor_), levels_(std::move(other.levels_)) {
  std::memset(&other.cursor_, 0, sizeof other.cursor_);
  other.levels_.clear();
}

TreeCursor& TreeCursor::operator=(TreeCursor&& other) noexcept {
  std::swap(cursor_, other.cursor_);
  std::swap(levels_, other.levels_);
  return *this;
}

TreeCursor::~TreeCursor() {
  if (cursor_.tree != nullptr) ts_tree_cursor_delete(&cursor_);
}

void TreeCursor::forget_levels() noexcept {
  if (!levels_.empty()) levels_.front().entry = nullptr;
}

void TreeCursor::reset(const Node& node) {
  ts_tree_cursor_reset(&cursor_, node.raw());
  forget_levels();
}
void TreeCursor::reset_to(const TreeCursor& other) {
  ts_tree_cursor_reset_to(&cursor_, &other.cursor_);
  forget_levels();
}
TreeCursor TreeCursor::copy() const { return TreeCursor(ts_tree_cursor_copy(&cursor_)); }
Node TreeCursor::current_node() const { return Node(ts_tree_cursor_current_node(&cursor_)); }

std::optional<std::string_view> TreeCursor::current_field_name() const {
  const auto field = current_field_id();
  if (!field) return std::nullopt;
  return optional_string(ts_language_field_name_for_id(
      ts_tree_language(static_cast<const TSTree*>(cursor_.tree)), static_cast<TSFieldId>(*field)));
}

std::optional<FieldId> TreeCursor::current_field_id() const {
  const std::uint32_t depth = norvex_ts_tree_cursor_stack_size(&cursor_);
  if (levels_.size() < depth) levels_.resize(depth);
  const TSFieldId field = norvex_ts_tree_cursor_field_id(&cursor_, levels_.data());
  if (field == 0) return std::nullopt;
  return FieldId{field};
}

bool TreeCursor::goto_parent() { return ts_tree_cursor_goto_parent(&cursor_); }
bool TreeCursor::goto_next_sibling() { return ts_tree_cursor_goto_next_sibling(&cursor_); }
bool TreeCursor::goto_previous_sibling() { return ts_tree_cursor_goto_previous_sibling(&cursor_); }
bool TreeCursor::goto_first_child() { return ts_tree_cursor_goto_first_child(&cursor_); }
bool TreeCursor::goto_last_child() { return ts_tree_cursor_goto_last_child(&cursor_); }
void TreeCursor::goto_descendant(std::uint32_t index) { ts_tree_cursor_goto_descendant(&cursor_, index); }
std::uint32_t TreeCursor::current_descendant_index() const {
  return ts_tree_cursor_current_descendant_index(&cursor_);
}
std::uint32_t TreeCursor::current_depth() const { return ts_tree_cursor_current_depth(&cursor_); }
std::int64_t TreeCursor::goto_first_child_for_byte(std::uint32_t byte) {
  return ts_tree_cursor_goto_first_child_for_byte(&cursor_, byte);
}
std::int64_t TreeCursor::goto_first_child_for_point(TSPoint point) {
  return ts_tree_cursor_goto_first_child_for_point(&cursor_, point);
}

// ---- Tree

Tree::Tree(TSTree* tree) : tree_(tree) { NORVEX_PRECONDITION(tree != nullptr); }

Tree::Tree(const TSTree* tree) : tree_(nullptr) {
  NORVEX_PRECONDITION(tree != nullptr);
  tree_ = ts_tree_copy(tree);
  NORVEX_POSTCONDITION(tree_ != nullptr);
}

Tree::Tree(const Tree& other) : tree_(ts_tree_copy(other.tree_)) { NORVEX_POSTCONDITION(tree_ != nullptr); }

Tree& Tree::operator=(const Tree& other) {
  if (this == &other || tree_ == other.tree_) return *this;
  TSTree* copy = ts_tree_copy(other.tree_);
  NORVEX_POSTCONDITION(copy != nullptr);
  if (tree_ != nullptr) ts_tree_delete(tree_);
  tree_ = copy;
  return *this;
}

Tree& Tree::operator=(Tree&& other) noexcept {
  if (this != &other) {
    if (tree_ != nullptr) ts_tree_delete(tree_);
    tree_ = std::exchange(other.tree_, nullptr);
  }
  return *this;
}

Tree::~Tree() {
  if (tree_ != nullptr) ts_tree_delete(tree_);
}

Node Tree::root_node() const { return Node(ts_tree_root_node(tree_)); }
Node Tree::root_node_with_offset(std::uint32_t offset_bytes, TSPoint offset_extent) const {
  return Node(ts_tree_root_node_with_offset(tree_, offset_bytes, offset_extent));
}
LanguageRef Tree::language() const { return LanguageRef(ts_tree_language(tree_)); }

OwnedSpan<TSRange> Tree::included_ranges() const {
  std::uint32_t length = 0;
  TSRange* ranges = ts_tree_included_ranges(tree_, &length);
  return OwnedSpan<TSRange>(ranges, length);
}

void Tree::edit(const TSInputEdit& edit) { ts_tree_edit(tree_, &edit); }

OwnedSpan<TSRange> Tree::changed_ranges(const Tree& old_tree, const Tree& new_tree) {
  std::uint32_t length = 0;
  TSRange* ranges = ts_tree_get_changed_ranges(old_tree.tree_, new_tree.tree_, &length);
  return OwnedSpan<TSRange>(ranges, length);
}

void Tree::print_dot_graph(int file_descriptor) const { ts_tree_print_dot_graph(tree_, file_descriptor); }

// ---- Parser

void detail::logger_trampoline(void* payload, TSLogType type, const char* message) {
  if (message == nullptr || *message == '\0') return;
  (*static_cast<Logger*>(payload))(type, std::string_view(message));
}

namespace {

// What the progress callback of a parse checks: a deadline (0 for none) and a flag that stops the
// parse when it holds a non-zero value.
struct ParseLimits {
  std::uint64_t deadline;
  const std::size_t* cancellation_flag;
};

bool parse_progress(TSParseState* state) {
  const auto* limits = static_cast<const ParseLimits*>(state->payload);
  if (limits->cancellation_flag != nullptr &&
      __atomic_load_n(limits->cancellation_flag, __ATOMIC_RELAXED) != 0)
    return true;
  return limits->deadline != 0 && now_micros() >= limits->deadline;
}

struct StringInput {
  std::string_view text;
};

const char* read_string(void* payload, std::uint32_t byte_index, TSPoint, std::uint32_t* bytes_read) {
  const auto* input = static_cast<const StringInput*>(payload);
  if (byte_index >= input->text.size()) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<std::uint32_t>(input->text.size() - byte_index);
  return input->text.data() + byte_index;
}

}  // namespace

Parser::Parser() : parser_(ts_parser_new()) { NORVEX_POSTCONDITION(parser_ != nullptr); }

Parser::Parser(Parser&& other) noexcept
    : parser_(std::exchange(other.parser_, nullptr)),
      timeout_micros_(other.timeout_micros_),
      cancellation_flag_(other.cancellation_flag_) {}

Parser& Parser::operator=(Parser&& other) noexcept {
  std::swap(parser_, other.parser_);
  std::swap(timeout_micros_, other.timeout_micros_);
  std::swap(cancellation_flag_, other.cancellation_flag_);
  return *this;
}

Parser::~Parser() {
  if (parser_ == nullptr) return;
  ts_parser_print_dot_graphs(parser_, -1);
  destroy_logger();
  ts_parser_delete(parser_);
}

std::optional<LanguageRef> Parser::language() const {
  const TSLanguage* language = ts_parser_language(parser_);
  if (language == nullptr) return std::nullopt;
  return LanguageRef(language);
}

bool Parser::set_language(const LanguageRef& language) {
  return ts_parser_set_language(parser_, language.get());
}

bool Parser::set_included_ranges(Span<const TSRange> ranges) {
  return ts_parser_set_included_ranges(parser_, ranges.data(), narrow_length(ranges.size()));
}

Span<const TSRange> Parser::included_ranges() const {
  std::uint32_t length = 0;
  const TSRange* ranges = ts_parser_included_ranges(parser_, &length);
  return Span<const TSRange>(std::span<const TSRange>(ranges, length));
}

std::optional<Tree> Parser::parse_checked(const Tree* old_tree, TSInput input) {
  TSTree* tree = nullptr;
  if (timeout_micros_ == 0 && cancellation_flag_ == nullptr) {
    tree = ts_parser_parse(parser_, old_tree == nullptr ? nullptr : old_tree->get(), input);
  } else {
    ParseLimits limits{timeout_micros_ == 0 ? 0 : now_micros() + timeout_micros_, cancellation_flag_};
    tree = ts_parser_parse_with_options(parser_, old_tree == nullptr ? nullptr : old_tree->get(), input,
                                        TSParseOptions{&limits, &parse_progress});
  }
  if (tree == nullptr) return std::nullopt;
  return Tree(tree);
}

std::optional<Tree> Parser::parse(const Tree* old_tree, TSInput input) {
  return parse_checked(old_tree, input);
}

std::optional<Tree> Parser::parse_with_options(const Tree* old_tree, TSInput input, TSParseOptions options) {
  TSTree* tree =
      ts_parser_parse_with_options(parser_, old_tree == nullptr ? nullptr : old_tree->get(), input, options);
  if (tree == nullptr) return std::nullopt;
  return Tree(tree);
}

std::optional<Tree> Parser::parse_string(std::string_view text, const Tree* old_tree) {
  return parse_string_encoding(text, TSInputEncodingUTF8, old_tree);
}

std::optional<Tree> Parser::parse_string_encoding(std::string_view text, TSInputEncoding encoding,
                                                  const Tree* old_tree) {
  const std::uint32_t length = narrow_length(text.size());
  if (timeout_micros_ == 0 && cancellation_flag_ == nullptr) {
    TSTree* tree = ts_parser_parse_string_encoding(parser_, old_tree == nullptr ? nullptr : old_tree->get(),
                                                   text.data(), length, encoding);
    if (tree == nullptr) return std::nullopt;
    return Tree(tree);
  }
  StringInput input{text};
  return parse_checked(old_tree, TSInput{&input, &read_string, encoding, nullptr});
}

void Parser::reset() { ts_parser_reset(parser_); }

void Parser::destroy_logger() {
  const TSLogger current = ts_parser_logger(parser_);
  if (current.payload != nullptr) delete static_cast<Logger*>(current.payload);
  ts_parser_set_logger(parser_, TSLogger{nullptr, nullptr});
}

void Parser::set_logger(Logger logger) {
  destroy_logger();
  if (!logger) return;
  auto* installed = new Logger(std::move(logger));
  ts_parser_set_logger(parser_, TSLogger{installed, &detail::logger_trampoline});
}

Logger* Parser::logger() const { return static_cast<Logger*>(ts_parser_logger(parser_).payload); }

void Parser::print_dot_graphs(int file_descriptor) { ts_parser_print_dot_graphs(parser_, file_descriptor); }
void Parser::set_wasm_store(TSWasmStore* store) { ts_parser_set_wasm_store(parser_, store); }

std::optional<TSWasmStore*> Parser::take_wasm_store() {
  TSWasmStore* store = ts_parser_take_wasm_store(parser_);
  if (store == nullptr) return std::nullopt;
  return store;
}

// ---- Query

namespace {

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

QueryError describe_query_error(const LanguageRef& language, std::string_view source, std::uint32_t offset,
                                TSQueryError kind) {
  QueryError error;
  error.kind = kind;
  if (kind == TSQueryErrorLanguage) {
    error.message = fmt::format("Incompatible language version {}. Expected minimum {}, maximum {}",
                                language.abi_version(), TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION,
                                TREE_SITTER_LANGUAGE_VERSION);
    return error;
  }
  error.offset = offset;
  // The line holding the offset is the first whose end, counted one past its newline, exceeds it.
  std::size_t line_start = 0;
  std::uint64_t row = 0;
  std::optional<std::string_view> line;
  while (line_start <= source.size()) {
    const std::size_t newline = source.find('\n', line_start);
    const std::size_t line_end = newline == std::string_view::npos ? source.size() : newline;
    if (line_end + 1 > offset) {
      line = source.substr(line_start, line_end - line_start);
      break;
    }
    if (newline == std::string_view::npos) break;
    line_start = newline + 1;
    ++row;
  }
  if (line) {
    error.row = row;
    error.column = offset - line_start;
  }
  switch (kind) {
    case TSQueryErrorNodeType:
    case TSQueryErrorField:
    case TSQueryErrorCapture: {
      std::size_t end = offset;
      while (end < source.size() && is_name_character(source[end])) ++end;
      error.message = std::string(source.substr(std::min<std::size_t>(offset, source.size()),
                                                end - std::min<std::size_t>(offset, source.size())));
      break;
    }
    default:
      if (line)
        error.message = fmt::format("{}\n{: >{}}", *line, "^", error.column + 1);
      else
        error.message = "Unexpected EOF";
      break;
  }
  return error;
}

}  // namespace

std::expected<Query, QueryError> Query::create(const LanguageRef& language, std::string_view source) {
  const std::uint32_t length = narrow_length(source.size());
  std::uint32_t error_offset = 0;
  TSQueryError error_kind = TSQueryErrorNone;
  TSQuery* query = ts_query_new(language.get(), source.data(), length, &error_offset, &error_kind);
  if (query != nullptr) return Query(query);
  return std::unexpected(describe_query_error(language, source, error_offset, error_kind));
}

Query& Query::operator=(Query&& other) noexcept {
  if (this != &other) {
    if (query_ != nullptr) ts_query_delete(query_);
    query_ = std::exchange(other.query_, nullptr);
  }
  return *this;
}

Query::~Query() {
  if (query_ != nullptr) ts_query_delete(query_);
}

std::uint32_t Query::pattern_count() const { return ts_query_pattern_count(query_); }
std::uint32_t Query::capture_count() const { return ts_query_capture_count(query_); }
std::uint32_t Query::string_count() const { return ts_query_string_count(query_); }

std::uint32_t Query::start_byte_for_pattern(std::uint32_t pattern) const {
  NORVEX_PRECONDITION(pattern < pattern_count());
  return ts_query_start_byte_for_pattern(query_, pattern);
}
std::uint32_t Query::end_byte_for_pattern(std::uint32_t pattern) const {
  NORVEX_PRECONDITION(pattern < pattern_count());
  return ts_query_end_byte_for_pattern(query_, pattern);
}

Span<const TSQueryPredicateStep> Query::predicates_for_pattern(std::uint32_t pattern) const {
  NORVEX_PRECONDITION(pattern < pattern_count());
  std::uint32_t length = 0;
  const TSQueryPredicateStep* steps = ts_query_predicates_for_pattern(query_, pattern, &length);
  return Span<const TSQueryPredicateStep>(std::span<const TSQueryPredicateStep>(steps, length));
}

bool Query::is_pattern_rooted(std::uint32_t pattern) const {
  NORVEX_PRECONDITION(pattern < pattern_count());
  return ts_query_is_pattern_rooted(query_, pattern);
}
bool Query::is_pattern_non_local(std::uint32_t pattern) const {
  NORVEX_PRECONDITION(pattern < pattern_count());
  return ts_query_is_pattern_non_local(query_, pattern);
}
bool Query::is_pattern_guaranteed_at_step(std::uint32_t byte_offset) const {
  return ts_query_is_pattern_guaranteed_at_step(query_, byte_offset);
}

std::string_view Query::capture_name_for_id(std::uint32_t capture) const {
  NORVEX_PRECONDITION(capture < capture_count());
  std::uint32_t length = 0;
  const char* name = ts_query_capture_name_for_id(query_, capture, &length);
  return std::string_view(name, length);
}

std::string_view Query::string_value_for_id(std::uint32_t string) const {
  NORVEX_PRECONDITION(string < string_count());
  std::uint32_t length = 0;
  const char* value = ts_query_string_value_for_id(query_, string, &length);
  return std::string_view(value, length);
}

TSQuantifier Query::capture_quantifier_for_id(std::uint32_t pattern, std::uint32_t capture) const {
  NORVEX_PRECONDITION(pattern < pattern_count());
  return ts_query_capture_quantifier_for_id(query_, pattern, capture);
}

void Query::disable_capture(std::string_view name) {
  ts_query_disable_capture(query_, name.data(), narrow_length(name.size()));
}
void Query::disable_pattern(std::uint32_t pattern) {
  NORVEX_PRECONDITION(pattern < pattern_count());
  ts_query_disable_pattern(query_, pattern);
}

// ---- QueryCursor

namespace {
bool query_progress(TSQueryCursorState* state) {
  const auto deadline = *static_cast<const std::uint64_t*>(state->payload);
  return deadline != 0 && now_micros() >= deadline;
}
}  // namespace

QueryCursor::QueryCursor() : cursor_(ts_query_cursor_new()) { NORVEX_POSTCONDITION(cursor_ != nullptr); }

QueryCursor::QueryCursor(QueryCursor&& other) noexcept
    : cursor_(std::exchange(other.cursor_, nullptr)),
      timeout_micros_(other.timeout_micros_),
      exec_options_(std::move(other.exec_options_)) {}

QueryCursor& QueryCursor::operator=(QueryCursor&& other) noexcept {
  std::swap(cursor_, other.cursor_);
  std::swap(timeout_micros_, other.timeout_micros_);
  std::swap(exec_options_, other.exec_options_);
  return *this;
}

QueryCursor::~QueryCursor() {
  if (cursor_ != nullptr) ts_query_cursor_delete(cursor_);
}

void QueryCursor::exec(const Query& query, const Node& node) {
  if (timeout_micros_ == 0) {
    ts_query_cursor_exec(cursor_, query.get(), node.raw());
    return;
  }
  if (!exec_options_) exec_options_ = std::make_unique<ExecOptions>();
  exec_options_->deadline = now_micros() + timeout_micros_;
  exec_options_->options = TSQueryCursorOptions{&exec_options_->deadline, &query_progress};
  ts_query_cursor_exec_with_options(cursor_, query.get(), node.raw(), &exec_options_->options);
}

void QueryCursor::exec_with_options(const Query& query, const Node& node,
                                    const TSQueryCursorOptions& options) {
  if (!exec_options_) exec_options_ = std::make_unique<ExecOptions>();
  exec_options_->options = options;
  ts_query_cursor_exec_with_options(cursor_, query.get(), node.raw(), &exec_options_->options);
}

bool QueryCursor::did_exceed_match_limit() const { return ts_query_cursor_did_exceed_match_limit(cursor_); }
std::uint32_t QueryCursor::match_limit() const { return ts_query_cursor_match_limit(cursor_); }
void QueryCursor::set_match_limit(std::uint32_t limit) { ts_query_cursor_set_match_limit(cursor_, limit); }
bool QueryCursor::set_byte_range(std::uint32_t start, std::uint32_t end) {
  return ts_query_cursor_set_byte_range(cursor_, start, end);
}
bool QueryCursor::set_point_range(TSPoint start, TSPoint end) {
  return ts_query_cursor_set_point_range(cursor_, start, end);
}

std::optional<QueryMatch> QueryCursor::next_match() {
  TSQueryMatch match;
  if (!ts_query_cursor_next_match(cursor_, &match)) return std::nullopt;
  return QueryMatch{
      match.id, match.pattern_index,
      Span<const TSQueryCapture>(std::span<const TSQueryCapture>(match.captures, match.capture_count))};
}

void QueryCursor::remove_match(std::uint32_t id) { ts_query_cursor_remove_match(cursor_, id); }

std::optional<std::pair<QueryMatch, std::uint32_t>> QueryCursor::next_capture() {
  TSQueryMatch match;
  std::uint32_t capture_index = 0;
  if (!ts_query_cursor_next_capture(cursor_, &match, &capture_index)) return std::nullopt;
  return std::pair{QueryMatch{match.id, match.pattern_index,
                              Span<const TSQueryCapture>(
                                  std::span<const TSQueryCapture>(match.captures, match.capture_count))},
                   capture_index};
}

void QueryCursor::set_max_start_depth(std::uint32_t depth) {
  ts_query_cursor_set_max_start_depth(cursor_, depth);
}

// ---- LookaheadIterator

LookaheadIterator& LookaheadIterator::operator=(LookaheadIterator&& other) noexcept {
  if (this != &other) {
    if (iterator_ != nullptr) ts_lookahead_iterator_delete(iterator_);
    iterator_ = std::exchange(other.iterator_, nullptr);
  }
  return *this;
}

LookaheadIterator::~LookaheadIterator() {
  if (iterator_ != nullptr) ts_lookahead_iterator_delete(iterator_);
}

bool LookaheadIterator::reset_state(StateId state) {
  return ts_lookahead_iterator_reset_state(iterator_, static_cast<TSStateId>(state));
}
bool LookaheadIterator::reset(const LanguageRef& language, StateId state) {
  return ts_lookahead_iterator_reset(iterator_, language.get(), static_cast<TSStateId>(state));
}
LanguageRef LookaheadIterator::language() const {
  return LanguageRef(ts_lookahead_iterator_language(iterator_));
}
bool LookaheadIterator::next() { return ts_lookahead_iterator_next(iterator_); }
Symbol LookaheadIterator::current_symbol() const {
  return Symbol{ts_lookahead_iterator_current_symbol(iterator_)};
}
std::string_view LookaheadIterator::current_symbol_name() const {
  return string_or_empty(ts_lookahead_iterator_current_symbol_name(iterator_));
}

void set_allocator(void* (*new_malloc)(std::size_t), void* (*new_calloc)(std::size_t, std::size_t),
                   void* (*new_realloc)(void*, std::size_t), void (*new_free)(void*)) {
  ts_set_allocator(new_malloc, new_calloc, new_realloc, new_free);
}

void detail::release_runtime_memory(void* memory) noexcept { ts_current_free(memory); }

#if defined(NORVEX_RUNTIME_MIMALLOC)
// The runtime's allocations go to mimalloc. A parse allocates and frees many small nodes while the
// tree it builds keeps growing; the C library's allocator merges the freed nodes, scattered over
// the growing heap, back again and again, and parse time grew faster than the text on long
// chains. mimalloc keeps freed blocks in per-page lists. Only the runtime uses it: the rest of the
// process keeps the C library's allocator (see the link order in CMakeLists.txt). Sanitizer builds
// keep the C library's allocator for the runtime too, since that is the heap the sanitizers watch.
namespace {

[[noreturn]] void runtime_out_of_memory(std::size_t bytes) {
  std::fprintf(stderr, "tree-sitter runtime: out of memory allocating %zu bytes\n", bytes);
  std::abort();
}

void* runtime_malloc(std::size_t size) {
  void* memory = mi_malloc(size);
  if (memory == nullptr && size != 0) runtime_out_of_memory(size);
  return memory;
}

void* runtime_calloc(std::size_t count, std::size_t size) {
  void* memory = mi_calloc(count, size);
  if (memory == nullptr && count != 0 && size != 0) runtime_out_of_memory(count * size);
  return memory;
}

void* runtime_realloc(void* memory, std::size_t size) {
  void* moved = mi_realloc(memory, size);
  if (moved == nullptr && size != 0) runtime_out_of_memory(size);
  return moved;
}

// Runs when the program or module is loaded, before any static initialiser of it can create a
// runtime object: every block the runtime frees was allocated by the same allocator.
[[gnu::constructor(101)]] void install_runtime_allocator() {
  ts_set_allocator(runtime_malloc, runtime_calloc, runtime_realloc, mi_free);
}

}  // namespace
#endif

}  // namespace tree_sitter

bool operator==(const TSPoint& a, const TSPoint& b) noexcept {
  return a.row == b.row && a.column == b.column;
}

std::strong_ordering operator<=>(const TSPoint& a, const TSPoint& b) noexcept {
  if (a.row != b.row) return a.row <=> b.row;
  return a.column <=> b.column;
}

bool operator==(const TSRange& a, const TSRange& b) noexcept {
  return a.start_byte == b.start_byte && a.end_byte == b.end_byte;
}

std::strong_ordering operator<=>(const TSRange& a, const TSRange& b) noexcept {
  if (a.start_byte != b.start_byte) return a.start_byte <=> b.start_byte;
  return a.end_byte <=> b.end_byte;
}

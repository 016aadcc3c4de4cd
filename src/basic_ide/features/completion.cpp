// The completion engine: the descent to the token at the cursor, the parse state and its lookahead
// keywords, the element at the cursor, the typed prefix, the pooled items and the result list.

#include "basic_ide/features/completion.hpp"

#include <algorithm>
#include <array>
#include <boost/unordered/unordered_flat_set.hpp>
#include <gsl/narrow>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "basic_ide/features/utils.hpp"
#include "core/abbreviation_match.hpp"

namespace norvex::ide {
namespace lsp = ::norvex::protocol::lsp;

namespace {

constexpr std::size_t items_per_block = 512;

bool is_word_byte(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
}

bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int compare(TSPoint a, TSPoint b) noexcept {
  if (a.row != b.row) return a.row < b.row ? -1 : 1;
  if (a.column != b.column) return a.column < b.column ? -1 : 1;
  return 0;
}

// A keyword is a literal token of the grammar made of letters, '_' and '-' with at least one letter.
bool is_keyword_text(std::string_view text) noexcept {
  return !text.empty() && std::ranges::all_of(text, is_word_byte) &&
         std::ranges::any_of(text, is_ascii_letter);
}

// The same element supplying the same label, or the same keyword symbol, is offered once.
struct NamedKey {
  std::uint64_t element;
  std::uint64_t label;
  friend bool operator==(const NamedKey&, const NamedKey&) = default;
};
using OfferedKey = std::variant<tree_sitter::Symbol, NamedKey>;

struct OfferedKeyHash {
  std::size_t operator()(const OfferedKey& key) const noexcept {
    if (const auto* symbol = std::get_if<tree_sitter::Symbol>(&key))
      return std::hash<std::uint32_t>{}(static_cast<std::uint32_t>(*symbol));
    const auto& named = std::get<NamedKey>(key);
    return std::hash<std::uint64_t>{}(named.element * 0x9E3779B97F4A7C15ull ^ named.label);
  }
};

// FNV-1a over the label's bytes.
std::uint64_t label_hash(std::string_view text) noexcept {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return h;
}

// One descent towards the point; see `descend`. With `before_punctuation`, a punctuation token that
// starts at the point yields to the token before it when that one ends there.
void descend_once(tree_sitter::TreeCursor& cursor, const tree_sitter::LanguageRef& language, TSPoint point,
                  bool before_punctuation) {
  while (cursor.goto_first_child_for_point(point) >= 0) {
    const tree_sitter::Node child = cursor.current_node();
    const int start = compare(child.start_point(), point);
    if (start > 0 ||
        (before_punctuation && start == 0 && language.symbol_type(child.symbol()) == TSSymbolTypeAnonymous)) {
      if (cursor.goto_previous_sibling() && compare(cursor.current_node().end_point(), point) < 0)
        cursor.goto_next_sibling();
    }
  }
}

// Puts the cursor on the node at the position, preferring the token that ends right at the point over
// the one that starts there. The second pass looks one byte back, inside the node that ends at the point:
// there the token holding that byte is the one that ends at the cursor, even when it is a one-byte
// punctuation token, so it must not yield to the token before it (after `A;` the cursor is on `;`).
void descend(tree_sitter::TreeCursor& cursor, const tree_sitter::LanguageRef& language,
             PositionUtf8 position) {
  TSPoint point{gsl::narrow<std::uint32_t>(position.line), gsl::narrow<std::uint32_t>(position.character)};
  descend_once(cursor, language, point, true);
  if (point.column != 0 && compare(cursor.current_node().end_point(), point) == 0) {
    point.column -= 1;
    descend_once(cursor, language, point, false);
  }
}

}  // namespace

bool seek_previous_sibling(tree_sitter::TreeCursor& cursor) {
  tree_sitter::TreeCursor probe = cursor.copy();
  while (probe.goto_previous_sibling()) {
    if (!probe.current_node().is_extra()) {
      cursor.reset_to(probe);
      return true;
    }
  }
  return false;
}

bool matches_prefix(std::string_view candidate, std::string_view prefix) noexcept {
  return prefix.empty() || match_quality(prefix, candidate, 0) == 2;
}

std::string_view typed_prefix(std::string_view text, std::uint32_t token_start, std::uint32_t token_end,
                              std::uint32_t cursor_offset) noexcept {
  const std::uint32_t from = cursor_offset > token_end ? cursor_offset : token_start;
  if (from >= text.size() || from > cursor_offset) return {};
  const std::size_t to = std::min<std::size_t>(cursor_offset, text.size());
  const std::string_view prefix = text.substr(from, to - from);
  if (cursor_offset == token_end && !std::ranges::any_of(prefix, is_word_byte)) return {};
  return prefix;
}

class BasicCompletion::Impl {
 public:
  struct Block {
    Item* items = nullptr;
    std::size_t count = 0;
  };

  std::pmr::unsynchronized_pool_resource pool{std::pmr::get_default_resource()};
  std::vector<Block> blocks;
  std::vector<Item*> results;
  std::vector<Item*> free_list;
  std::vector<tree_sitter::Symbol> lookahead;
  boost::unordered_flat_set<OfferedKey, OfferedKeyHash> offered;
  std::optional<tree_sitter::TreeCursor> cursor;
  std::optional<tree_sitter::TreeCursor> aux_cursor;
  std::optional<tree_sitter::LookaheadIterator> iterator;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() { clear_items(); }

  bool owns(const Item* item) const noexcept {
    return std::ranges::any_of(blocks,
                               [&](const Block& b) { return item >= b.items && item < b.items + b.count; });
  }

  // A new slot of the pool, default-constructed.
  Item* new_slot() {
    if (blocks.empty() || blocks.back().count == items_per_block) {
      void* memory = pool.allocate(sizeof(Item) * items_per_block, alignof(Item));
      blocks.push_back({static_cast<Item*>(memory), 0});
    }
    Block& block = blocks.back();
    Item* item = ::new (static_cast<void*>(block.items + block.count)) Item{};
    ++block.count;
    return item;
  }

  Item* adopt(Item* item) {
    if (owns(item)) return item;
    Item* slot = new_slot();
    std::destroy_at(slot);
    return std::construct_at(slot, std::move(*item));
  }

  void clear_items() noexcept {
    for (Block& block : blocks) {
      std::destroy_n(block.items, block.count);
      pool.deallocate(block.items, sizeof(Item) * items_per_block, alignof(Item));
    }
    blocks.clear();
  }

  void reset() noexcept {
    clear_items();
    offered.clear();
    results.clear();
    free_list.clear();
    lookahead.clear();
  }
};

void BasicCompletion::Item::set_label_details(std::optional<std::string_view> detail,
                                              std::optional<std::string_view> description) {
  lsp::CompletionItemLabelDetails details;
  if (detail) details.detail.emplace(*detail, resource);
  if (description) details.description.emplace(*description, resource);
  item.labelDetails = std::move(details);
}

void BasicCompletion::Item::set_tags(std::span<const lsp::CompletionItemTag> tags) {
  item.tags.emplace(tags.begin(), tags.end(), resource);
}

void BasicCompletion::Item::set_deprecated_tag() {
  const std::array tags{lsp::CompletionItemTag::Deprecated};
  set_tags(tags);
}

void BasicCompletion::Item::set_documentation(std::string_view text) {
  item.documentation.emplace<std::pmr::string>(text, resource);
}

void BasicCompletion::Item::set_documentation(lsp::MarkupKind kind, std::string_view value) {
  item.documentation = lsp::MarkupContent{kind, std::pmr::string(value, resource)};
}

void BasicCompletion::Item::set_text_edit(std::string_view new_text, RangeUtf8 range) {
  item.textEdit = ::norvex::protocol::TextEdit{range, std::pmr::string(new_text, resource)};
}

void BasicCompletion::Item::set_text_edit(std::string_view new_text, RangeUtf8 insert, RangeUtf8 replace) {
  item.textEdit = lsp::InsertReplaceEdit{std::pmr::string(new_text, resource), insert, replace};
}

void BasicCompletion::Item::set_commit_characters(std::span<const std::string_view> characters) {
  std::pmr::vector<std::pmr::string> out(resource);
  out.reserve(characters.size());
  for (std::string_view c : characters) out.emplace_back(c);
  item.commitCharacters = std::move(out);
}

void BasicCompletion::Item::reserve_additional_text_edits(std::size_t count) {
  if (!item.additionalTextEdits) item.additionalTextEdits.emplace(resource);
  item.additionalTextEdits->reserve(count);
}

void BasicCompletion::Item::add_additional_text_edit(std::string_view new_text, RangeUtf8 range) {
  if (!item.additionalTextEdits) item.additionalTextEdits.emplace(resource);
  item.additionalTextEdits->push_back({range, std::pmr::string(new_text, resource)});
}

void BasicCompletion::Item::set_command(std::string_view title, std::string_view command,
                                        std::span<const boost::json::value> arguments) {
  lsp::Command out{std::pmr::string(title, resource), std::pmr::string(command, resource), std::nullopt};
  if (!arguments.empty()) out.arguments.emplace(arguments.begin(), arguments.end(), resource);
  item.command = std::move(out);
}

BasicCompletion::Item* BasicCompletion::Collector::make_item(std::string_view label) {
  Item* item = nullptr;
  if (!impl_->free_list.empty()) {
    item = impl_->free_list.back();
    impl_->free_list.pop_back();
  } else {
    item = impl_->new_slot();
  }
  // Rebuilt in place rather than assigned: an assigned string would keep the storage of the one it
  // replaces instead of the request's resource.
  std::destroy_at(item);
  return std::construct_at(item,
                           Item{resource_, lsp::CompletionItem{.label = std::pmr::string(label, resource_)}});
}

BasicCompletion::Item* BasicCompletion::Collector::keyword_item(tree_sitter::Symbol symbol) {
  const tree_sitter::LanguageRef& language = context_->language;
  if (language.symbol_type(symbol) != TSSymbolTypeAnonymous) return nullptr;
  const std::optional<std::string_view> name = language.symbol_name(symbol);
  if (!name || !is_keyword_text(*name)) return nullptr;
  if (!impl_->offered.insert(OfferedKey{symbol}).second) return nullptr;
  return make_item(*name);
}

BasicCompletion::Item* BasicCompletion::Collector::named_item(std::uint64_t element, std::string_view label) {
  if (!impl_->offered.insert(OfferedKey{NamedKey{element, label_hash(label)}}).second) return nullptr;
  return make_item(label);
}

bool BasicCompletion::Collector::commit(Item* item) {
  item = impl_->adopt(item);
  bool accepted = true;
  if (std::holds_alternative<std::monostate>(item->item.textEdit)) {
    const std::string_view candidate =
        item->item.insertText ? std::string_view(*item->item.insertText) : std::string_view(item->item.label);
    accepted = matches_prefix(candidate, context_->prefix);
    if (accepted) {
      const PositionUtf8 start =
          context_->text_document->utf8_position_at(context_->cursor_offset - context_->prefix.size());
      item->set_text_edit(candidate, RangeUtf8{start, context_->request.position});
    }
  }
  (accepted ? impl_->results : impl_->free_list).push_back(item);
  return accepted;
}

void BasicCompletion::Collector::discard(Item* item) { impl_->free_list.push_back(impl_->adopt(item)); }

BasicCompletion::BasicCompletion() : impl_{std::make_unique<Impl>()} {}

BasicCompletion::~BasicCompletion() = default;

bool BasicCompletion::completes_references(const tree_sitter::LanguageRef&,
                                           std::span<const tree_sitter::Symbol> lookahead) const {
  return std::ranges::find(lookahead, name_symbol) != lookahead.end();
}

void BasicCompletion::do_resolve(CompletionResolution&, const boost::json::value&,
                                 std::span<const lsp::WorkspaceFolder>) {}

bool BasicCompletion::keyword_completions(Collector& collector, std::stop_token) {
  for (const tree_sitter::Symbol symbol : collector.context().lookahead) {
    Item* item = collector.keyword_item(symbol);
    if (item == nullptr) continue;
    item->set_kind(lsp::CompletionItemKind::Keyword);
    item->set_sort_text("1");
    collector.commit(item);
  }
  return true;
}

std::optional<lsp::CompletionList> BasicCompletion::complete(const BasicDocument& document,
                                                             const CompletionRequest& request,
                                                             std::pmr::memory_resource* resource,
                                                             std::stop_token stop) {
  if (stop.stop_requested()) return std::nullopt;
  const shared_text_document_t& text_document = document.text_document();
  const tree_sitter::Tree* tree = document.cst();
  if (text_document == nullptr || tree == nullptr) return std::nullopt;
  if (resource == nullptr) resource = std::pmr::new_delete_resource();

  Impl& impl = *impl_;
  // The scratch state is emptied however the request ends.
  struct ResetOnExit {
    Impl& impl;
    ~ResetOnExit() { impl.reset(); }
  } reset_on_exit{impl};

  const tree_sitter::LanguageRef language = tree->language();
  const tree_sitter::Node root = tree->root_node();
  if (impl.cursor) {
    impl.cursor->reset(root);
  } else {
    impl.cursor.emplace(root);
    impl.aux_cursor.emplace(root);
  }
  tree_sitter::TreeCursor& cursor = *impl.cursor;
  descend(cursor, language, request.position);
  const TSPoint point{gsl::narrow<std::uint32_t>(request.position.line),
                      gsl::narrow<std::uint32_t>(request.position.character)};

  tree_sitter::Node node = cursor.current_node();
  if (node.is_extra() && compare(node.start_point(), point) <= 0 && compare(node.end_point(), point) >= 0)
    return std::nullopt;

  if (cursor.goto_first_child()) {
    while (true) {
      const tree_sitter::Node child = cursor.current_node();
      if (compare(child.start_point(), point) > 0) {
        cursor.goto_previous_sibling();
        break;
      }
      if (compare(child.end_point(), point) >= 0) break;
      if (!cursor.goto_next_sibling()) break;
    }
    while (cursor.goto_last_child()) {
    }
  }
  node = cursor.current_node();
  if (compare(node.start_point(), point) > 0) {
    seek_previous_sibling(cursor);
    node = cursor.current_node();
  }
  // A comment reached from a neighbouring node still holds the cursor when it touches it.
  if (node.is_extra() && compare(node.start_point(), point) <= 0 && compare(node.end_point(), point) >= 0)
    return std::nullopt;

  Context context;
  context.document = &document;
  context.cursor = &cursor;
  context.language = language;
  context.token_start = node.start_byte();
  context.token_end = node.end_byte();
  context.request = request;

  tree_sitter::StateId state{};
  if (compare(node.end_point(), point) < 0) {
    state = node.next_parse_state();
  } else if (node.symbol() == name_symbol) {
    state = node.parse_state();
  } else {
    const std::string_view type = node.grammar_type();
    state = std::ranges::all_of(type, is_word_byte) ? node.parse_state() : node.next_parse_state();
  }
  if (stop.stop_requested()) return std::nullopt;

  if (impl.iterator) {
    if (!impl.iterator->reset(language, state)) return std::nullopt;
  } else {
    impl.iterator = language.lookahead_iterator(state);
    if (!impl.iterator) return std::nullopt;
  }
  impl.lookahead.push_back(impl.iterator->current_symbol());
  while (impl.iterator->next()) impl.lookahead.push_back(impl.iterator->current_symbol());
  context.lookahead = impl.lookahead;

  // The innermost element around the token; an error node without one ends the search.
  tree_sitter::TreeCursor& aux = *impl.aux_cursor;
  aux.reset_to(cursor);
  while (true) {
    const tree_sitter::Node current = aux.current_node();
    const std::optional<NodeLink> link = document.find_ast_node(current);
    if (link && link->as_node() != nullptr) {
      context.element = link->as_node();
      break;
    }
    if (!aux.goto_parent()) break;
    const tree_sitter::Node parent = aux.current_node();
    if (parent.is_error()) {
      const std::optional<NodeLink> parent_link = document.find_ast_node(parent);
      if (!parent_link || parent_link->as_node() == nullptr) break;
    }
  }

  const auto text_lock = text_document->lock_shared();
  const TextDocument& text = *text_lock;
  context.text_document = &text;
  context.cursor_offset = gsl::narrow<std::uint32_t>(text.offset_at(request.position));
  context.prefix = typed_prefix(text.text(), context.token_start, context.token_end, context.cursor_offset);

  Collector collector(impl, resource, context);
  bool complete = keyword_completions(collector, stop);
  if (stop.stop_requested()) return std::nullopt;
  if (completes_references(language, context.lookahead))
    complete = reference_completions(collector, stop) && complete;

  lsp::CompletionList list{!complete, std::nullopt, std::pmr::vector<lsp::CompletionItem>(resource)};
  list.items.reserve(impl.results.size());
  for (Item* item : impl.results) list.items.push_back(std::move(item->item));
  return list;
}

}  // namespace norvex::ide

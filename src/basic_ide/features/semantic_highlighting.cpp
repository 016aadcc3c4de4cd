// The highlighting walk: a pre-order pass over a syntax subtree that pairs each node with what the model
// built from it, asks the language's configuration for the colour of each leaf and appends the tokens in
// the requested position encoding, counting code units incrementally along each line.

#include <exception>
#include <gsl/narrow>
#include <limits>

#include "basic_ide/features/detail/semantic_tokens_impl.hpp"
#include "core/contract.hpp"
#include "core/text.hpp"
#include "languageserver.documents/text_document.hpp"

namespace norvex::ide {
namespace {

namespace lsp = ::norvex::protocol::lsp;
using lsp::PositionEncodingKind;

bool is_ascii_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The number of code units of a UTF-8 text in the encoding; ill-formed sequences count as one U+FFFD.
std::uint64_t count_units(std::string_view text, PositionEncodingKind encoding) noexcept {
  if (encoding == PositionEncodingKind::UTF8) return text.size();
  std::uint64_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++units;
      ++pos;
      continue;
    }
    const Utf8Sequence sequence = read_utf8_sequence(text, pos);
    units += encoding == PositionEncodingKind::UTF16 && sequence.cp > 0xFFFF ? 2 : 1;
    pos += sequence.length;
  }
  return units;
}

class Emitter {
 public:
  Emitter(SemanticTokensBuilder::Impl& impl, const TextDocument& text, SemanticTokensBuildOptions options)
      : impl_(impl), text_(text), options_(options) {}

  CachedPosition convert(TSPoint point, std::uint64_t byte, const CachedPosition* cache) const {
    const std::string_view all = text_.text();
    std::uint64_t base_byte = 0;
    std::uint64_t base_character = 0;
    bool counted = false;
    if (cache != nullptr) {
      if (cache->row == point.row && cache->byte <= byte) {
        base_byte = cache->byte;
        base_character = cache->character;
        counted = true;
      }
    } else {
      base_byte = text_.offset_at(PositionUtf8{point.row, 0});
      counted = byte >= base_byte;
    }
    if (counted && base_byte < all.size()) {
      const std::uint64_t span = std::min(byte - base_byte, all.size() - base_byte);
      return {point.row, point.column, byte, point.row,
              base_character + count_units(all.substr(base_byte, span), options_.encoding)};
    }
    return fallback(point, byte);
  }

  CachedPosition start_state(const tree_sitter::Node& node) const {
    const TSPoint start = node.start_point();
    if (options_.encoding == PositionEncodingKind::UTF8)
      return {start.row, start.column, node.start_byte(), start.row, start.column};
    return convert(start, node.start_byte(), nullptr);
  }

  void emit(const tree_sitter::Node& leaf, SemanticHighlight highlight, CachedPosition& state) {
    const TSPoint start_point = leaf.start_point();
    const TSPoint end_point = leaf.end_point();
    const std::uint64_t start_byte = leaf.start_byte();
    const std::uint64_t end_byte = leaf.end_byte();
    CachedPosition start;
    CachedPosition end;
    if (options_.encoding == PositionEncodingKind::UTF8) {
      if (options_.multiline_tokens || start_point.row == end_point.row) {
        append(start_point.row, start_point.column, end_byte - start_byte, highlight);
        return;
      }
      start = {start_point.row, start_point.column, start_byte, start_point.row, start_point.column};
      end = {end_point.row, end_point.column, end_byte, end_point.row, end_point.column};
    } else {
      start = convert(start_point, start_byte, &state);
      end = convert(end_point, end_byte, &start);
      if (options_.multiline_tokens) {
        append(start.line, start.character,
               start.line == end.line ? end.character - start.character : units(start.byte, end.byte),
               highlight);
        state = end;
        return;
      }
    }
    split(start, end, highlight);
    state = end;
  }

 private:
  CachedPosition fallback(TSPoint point, std::uint64_t byte) const {
    if (options_.encoding == PositionEncodingKind::UTF32) {
      const PositionUtf32 p = text_.utf32_position_at(byte);
      return {point.row, point.column, byte, p.line, p.character};
    }
    const PositionUtf16 p = text_.utf16_position_at(byte);
    return {point.row, point.column, byte, p.line, p.character};
  }

  std::uint64_t units(std::uint64_t from, std::uint64_t to) const {
    const std::string_view all = text_.text();
    from = std::min<std::uint64_t>(from, all.size());
    to = std::clamp<std::uint64_t>(to, from, all.size());
    return count_units(all.substr(from, to - from), options_.encoding);
  }

  // One token per line; the pieces between lines exclude the line breaks.
  void split(CachedPosition current, const CachedPosition& end, SemanticHighlight highlight) {
    while (current.line < end.line) {
      const std::uint64_t line_end =
          text_.offset_at(PositionUtf8{current.line, std::numeric_limits<std::uint64_t>::max()});
      append(current.line, current.character, units(current.byte, line_end), highlight);
      ++current.line;
      current.character = 0;
      current.byte = text_.offset_at(PositionUtf8{current.line, 0});
    }
    append(end.line, current.character,
           current.line == end.line ? end.character - current.character : units(current.byte, end.byte),
           highlight);
  }

  void append(std::uint64_t line, std::uint64_t character, std::uint64_t length,
              SemanticHighlight highlight) {
    impl_.append({line, character, length, highlight.type, highlight.modifiers});
  }

  SemanticTokensBuilder::Impl& impl_;
  const TextDocument& text_;
  SemanticTokensBuildOptions options_;
};

// The nearest model node recorded below the top of the stack, else the bottom entry.
const BasicAstNode* enclosing_element(const std::vector<const BasicAstNode*>& stack) noexcept {
  for (std::size_t i = stack.size() - 1; i-- > 0;)
    if (stack[i] != nullptr) return stack[i];
  return stack.front();
}

// Comments are comments, other keywords from their spelling; names and punctuation get nothing.
std::optional<SemanticHighlight> fallback_highlight(const tree_sitter::Node& leaf) {
  if (leaf.is_extra()) return highlight(lsp::SemanticTokenTypes::Comment);
  if (leaf.is_named() || leaf.child_count() != 0) return std::nullopt;
  const std::string_view name = leaf.grammar_type();
  if (!name.empty() && is_ascii_letter(name.front())) return highlight(lsp::SemanticTokenTypes::Keyword);
  return std::nullopt;
}

const ReferenceSegment* segment_of(const ParseResult& parse, std::uint32_t id) {
  const std::optional<const ReferenceSegment*> segment =
      id < parse.segments.size() ? std::optional(&parse.segments[id]) : std::nullopt;
  return segment.value();
}

const Reference* reference_of(const ParseResult& parse, ReferenceID id) {
  const std::optional<const Reference*> reference =
      id.raw < parse.references.size() ? std::optional(&parse.references[id.raw]) : std::nullopt;
  return reference.value();
}

AstAssociation association_of(const BasicDocument& document, const tree_sitter::Node& node,
                              const BasicSemanticHighlighter& highlighter,
                              const std::vector<const BasicAstNode*>& stack) {
  if (!node.is_named() || node.is_extra()) return {};
  if (const std::optional<NodeLink> link = document.find_ast_node(node)) {
    if (const BasicAstNode* element = link->as_node()) return element;
    if (const std::optional<ReferenceSegmentID> id = link->segment_id()) {
      const ParseResult& parse = *document.parse_result();
      const ReferenceSegment* segment = segment_of(parse, id->raw);
      const Reference* reference = reference_of(parse, segment->reference);
      if (id->raw + 1 == reference->end_segment) {
        if (const BasicAstNode* target = reference->target()) return target;
        return reference->kind;
      }
      if (segment->target != nullptr) return static_cast<const BasicAstNode*>(segment->target);
      return highlighter.namespace_kind;
    }
    return {};
  }
  if (node.child_count() != 0) return {};
  if (highlighter.symbol_map[static_cast<std::uint16_t>(node.symbol())].is_keyword) return {};
  return enclosing_element(stack);
}

// The maps live as long as the process: a builder without storage cannot go on.
std::pmr::memory_resource* required(std::pmr::memory_resource* resource) noexcept {
  if (resource == nullptr) std::terminate();
  return resource;
}

}  // namespace

// --- SymbolMapBuilder -------------------------------------------------------------------------------

SymbolMapBuilder::SymbolMapBuilder(const tree_sitter::LanguageRef& language,
                                   std::pmr::memory_resource* resource)
    : SymbolMapBuilder(language, {}, resource) {}

SymbolMapBuilder::SymbolMapBuilder(const tree_sitter::LanguageRef& language,
                                   std::span<const Pair> character_sets, std::pmr::memory_resource* resource)
    : language_(language), entries_(required(resource)) {
  const std::uint32_t count = language_.symbol_count();
  entries_.assign(count, MappedSymbol::ignored());
  for (std::uint32_t id = 0; id < count; ++id) {
    const tree_sitter::Symbol symbol{static_cast<std::uint16_t>(id)};
    if (language_.symbol_type(symbol) != TSSymbolTypeAnonymous) continue;
    const std::optional<std::string_view> name = language_.symbol_name(symbol);
    if (!name || name->empty()) continue;
    for (auto pair = character_sets.rbegin(); pair != character_sets.rend(); ++pair) {
      if (!pair->first.empty() && name->find_first_of(pair->first) != std::string_view::npos)
        entries_[id] = pair->second;
    }
    if (std::ranges::all_of(*name, is_ascii_letter))
      entries_[id] = MappedSymbol::keyword(highlight(lsp::SemanticTokenTypes::Keyword));
  }
}

void SymbolMapBuilder::assign(std::optional<tree_sitter::Symbol> symbol, MappedSymbol mapping) {
  if (symbol) set(static_cast<std::uint16_t>(*symbol), mapping);
}

SymbolMapBuilder& SymbolMapBuilder::set(std::string_view name, MappedSymbol mapping,
                                        std::optional<bool> named) {
  if (named) {
    assign(language_.symbol_for_name(name, *named), mapping);
  } else {
    std::optional<tree_sitter::Symbol> symbol = language_.symbol_for_name(name, false);
    if (!symbol) symbol = language_.symbol_for_name(name, true);
    assign(symbol, mapping);
  }
  return *this;
}

SymbolMapBuilder& SymbolMapBuilder::set_keyword(std::string_view name, lsp::SemanticTokenTypes type,
                                                std::optional<bool> named) {
  return set(name, MappedSymbol::keyword(highlight(type)), named);
}

SymbolMapBuilder& SymbolMapBuilder::set(std::uint16_t symbol, MappedSymbol mapping) {
  NORVEX_PRECONDITION(symbol < entries_.size());
  entries_[symbol] = mapping;
  return *this;
}

SymbolMapBuilder& SymbolMapBuilder::set_keyword(std::uint16_t symbol, lsp::SemanticTokenTypes type) {
  return set(symbol, MappedSymbol::keyword(highlight(type)));
}

// --- The walk ---------------------------------------------------------------------------------------

void SemanticTokensBuilder::Impl::highlight_cst_nodes(const BasicDocument& document,
                                                      const tree_sitter::Node& node,
                                                      const BasicSemanticHighlighter& highlighter,
                                                      const BasicAstNode* context,
                                                      SemanticTokensBuildOptions options) {
  NORVEX_PRECONDITION(document.text_document() != nullptr,
                      "Invalid document: has tree but not text document!");
  NORVEX_POSTCONDITION(highlighter.symbol_map.size() == node.language().symbol_count(),
                       "Highlighter doesn't match the input language!");
  if (cursor) {
    cursor->reset(node);
  } else {
    cursor.emplace(node);
  }
  const auto& protected_text = *document.text_document();
  const SharedMutexRef& lock = protected_text.mutex();
  lock.lock_shared();
  struct Unlock {
    const SharedMutexRef& lock;
    ~Unlock() { lock.unlock_shared(); }
  } unlock{lock};
  const TextDocument& text = protected_text.unsafe_get();

  node_stack.clear();
  node_stack.push_back(context);
  Emitter emitter(*this, text, options);
  CachedPosition state = emitter.start_state(node);

  const auto process = [&](const tree_sitter::Node& current) {
    if (current.start_byte() == current.end_byte()) return;
    const AstAssociation association = association_of(document, current, highlighter, node_stack);
    if (const auto* element = std::get_if<const BasicAstNode*>(&association)) node_stack.back() = *element;
    if (current.child_count() != 0) return;
    const BasicAstNode* leaf_context = enclosing_element(node_stack);
    NORVEX_POSTCONDITION(leaf_context != nullptr);
    std::optional<SemanticHighlight> result;
    if (std::holds_alternative<std::monostate>(association)) {
      const MappedSymbol& mapped = highlighter.symbol_map[static_cast<std::uint16_t>(current.symbol())];
      if (!mapped.highlighted) return;
      if (mapped.is_keyword) {
        result = SemanticHighlight{mapped.type, mapped.modifiers};
      } else {
        if (highlighter.resolve_dynamic != nullptr)
          highlighter.resolve_dynamic(result, current, *leaf_context);
        if (!result) result = fallback_highlight(current);
      }
    } else {
      result.emplace();
      highlighter.highlight_node(*result, current, association, *leaf_context);
    }
    if (result) emitter.emit(current, *result, state);
  };

  process(node);
  while (true) {
    if (cursor->goto_first_child()) {
      node_stack.push_back(nullptr);
    } else {
      bool moved = false;
      while (!moved) {
        if (cursor->goto_next_sibling()) {
          node_stack.back() = nullptr;
          moved = true;
        } else if (cursor->goto_parent()) {
          node_stack.pop_back();
        } else {
          return;
        }
      }
    }
    process(cursor->current_node());
  }
}

// --- Entry points -----------------------------------------------------------------------------------

SemanticTokensBuilder* build_full_semantic_tokens(SemanticTokensBuilder& builder,
                                                  const BasicDocument& document,
                                                  const BasicSemanticHighlighter& highlighter,
                                                  SemanticTokensBuildOptions options) {
  const tree_sitter::Tree* tree = document.cst();
  if (tree == nullptr) return nullptr;
  builder.impl().reset();
  builder.impl().highlight_cst_nodes(document, tree->root_node(), highlighter, &document.root_node(),
                                     options);
  return &builder;
}

SemanticTokensBuilder* build_delta_semantic_tokens(SemanticTokensBuilder& builder,
                                                   const BasicDocument& document,
                                                   const BasicSemanticHighlighter& highlighter,
                                                   std::uint64_t previous_id,
                                                   SemanticTokensBuildOptions options) {
  const tree_sitter::Tree* tree = document.cst();
  if (tree == nullptr) return nullptr;
  builder.impl().previous_result(previous_id);
  builder.impl().highlight_cst_nodes(document, tree->root_node(), highlighter, &document.root_node(),
                                     options);
  return &builder;
}

SemanticTokensBuilder* build_delta_semantic_tokens(SemanticTokensBuilder& builder,
                                                   const BasicDocument& document,
                                                   const BasicSemanticHighlighter& highlighter,
                                                   std::string_view previous_id,
                                                   SemanticTokensBuildOptions options) {
  const std::optional<std::uint64_t> id = read_result_id(previous_id);
  if (!id) return nullptr;
  return build_delta_semantic_tokens(builder, document, highlighter, *id, options);
}

SemanticTokensBuilder* build_range_semantic_tokens(SemanticTokensBuilder& builder,
                                                   const BasicDocument& document,
                                                   const BasicSemanticHighlighter& highlighter,
                                                   const Range<Utf8Tag>& range,
                                                   SemanticTokensBuildOptions options) {
  const tree_sitter::Tree* tree = document.cst();
  if (tree == nullptr) return nullptr;
  SemanticTokensBuilder::Impl& impl = builder.impl();
  const tree_sitter::Node root = tree->root_node();
  if (impl.cursor) {
    impl.cursor->reset(root);
  } else {
    impl.cursor.emplace(root);
  }
  const TSPoint start{gsl::narrow<std::uint32_t>(range.start.line),
                      gsl::narrow<std::uint32_t>(range.start.character)};
  tree_sitter::TreeCursor& cursor = *impl.cursor;
  while (true) {
    const TSPoint node_end = cursor.current_node().end_point();
    if (node_end.row < range.end.line ||
        (node_end.row == range.end.line && node_end.column < range.end.character)) {
      cursor.goto_parent();
      break;
    }
    if (cursor.goto_first_child_for_point(start) < 0) break;
  }
  const tree_sitter::Node start_node = cursor.current_node();
  impl.reset();
  const BasicAstNode* context = &document.root_node();
  for (std::optional<tree_sitter::Node> n = start_node; n; n = n->parent()) {
    const std::optional<NodeLink> link = document.find_ast_node(*n);
    if (link && link->as_node() != nullptr) {
      context = link->as_node();
      break;
    }
  }
  impl.highlight_cst_nodes(document, start_node, highlighter, context, options);
  return &builder;
}

}  // namespace norvex::ide

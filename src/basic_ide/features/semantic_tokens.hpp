#pragma once
// Semantic tokens: the token records in absolute and relative (LSP delta) form, the modifier set, the
// collector `SemanticTokensBuilder` that turns appended tokens into full results and into edits against
// the previous result, and the language-neutral highlighting walk over a parsed document's syntax tree,
// driven by a per-language `BasicSemanticHighlighter` (a table indexed by grammar symbol plus two
// callbacks). The legend is the protocol's `SemanticTokenTypes` and `SemanticTokenModifiers` in their
// declared order, so an encoded type or modifier bit is the enumerator's value.
//
// A builder has no lock: one thread at a time. Highlighting reads the document's trees, model and
// reference tables without locking them (the caller holds the document's read lock) and holds the text
// document's shared lock for the whole walk.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <variant>
#include <vector>

#include "basic_parser/ast_node.hpp"
#include "basic_parser/document.hpp"
#include "core/protocol_types.hpp"
#include "core/record_format.hpp"
#include "protocol.lsp/enumerations.hpp"
#include "protocol.lsp/records.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex::ide {

// 64 modifier bits in one word; bit i is the modifier whose value is i.
class SemanticTokenModifiersSet {
 public:
  constexpr SemanticTokenModifiersSet() noexcept = default;
  constexpr explicit SemanticTokenModifiersSet(std::uint64_t bits) noexcept : bits_(bits) {}

  constexpr std::uint64_t value() const noexcept { return bits_; }
  constexpr bool test(::norvex::protocol::lsp::SemanticTokenModifiers modifier) const noexcept {
    return (bits_ >> static_cast<unsigned>(modifier) & 1u) != 0;
  }
  constexpr SemanticTokenModifiersSet& set(
      ::norvex::protocol::lsp::SemanticTokenModifiers modifier) noexcept {
    bits_ |= std::uint64_t{1} << static_cast<unsigned>(modifier);
    return *this;
  }
  constexpr bool empty() const noexcept { return bits_ == 0; }
  // The value as 32 bits, as the text forms show it; std::overflow_error "bitset overflow" when a bit
  // from 32 up is set.
  std::uint32_t to_uint32() const;

  friend constexpr bool operator==(SemanticTokenModifiersSet, SemanticTokenModifiersSet) = default;

 private:
  std::uint64_t bits_ = 0;
};

struct AbsoluteSemanticToken {
  std::uint64_t line = 0;
  std::uint64_t character = 0;
  std::uint64_t length = 0;
  std::uint64_t type = 0;
  SemanticTokenModifiersSet modifiers;
  friend constexpr bool operator==(const AbsoluteSemanticToken&, const AbsoluteSemanticToken&) = default;
};

// Line and character relative to the previous token (character absolute when the line changes).
struct DeltaSemanticToken {
  std::uint64_t delta_line = 0;
  std::uint64_t delta_character = 0;
  std::uint64_t length = 0;
  std::uint64_t type = 0;
  SemanticTokenModifiersSet modifiers;
  friend constexpr bool operator==(const DeltaSemanticToken&, const DeltaSemanticToken&) = default;
};

static_assert(sizeof(AbsoluteSemanticToken) == 40 && sizeof(DeltaSemanticToken) == 40);

// The one contiguous replacement that turns `old` into `new`: integers [start, start + delete_count) of
// the old array are replaced by `data` (a view into the new array).
struct SemanticTokensArrayEdit {
  std::uint64_t start = 0;
  std::uint64_t delete_count = 0;
  std::span<const std::uint64_t> data;
};

// Common prefix, then common suffix of what is left; none when the arrays are equal.
std::optional<SemanticTokensArrayEdit> compute_semantic_tokens_edit(std::span<const std::uint64_t> old_data,
                                                                    std::span<const std::uint64_t> new_data);

// The unsigned decimal text at the start of `text` (digits up to the first non-digit); none when the text
// does not start with a digit or the value does not fit 64 bits.
std::optional<std::uint64_t> read_result_id(std::string_view text) noexcept;

struct SemanticTokensBuildOptions {
  ::norvex::protocol::lsp::PositionEncodingKind encoding =
      ::norvex::protocol::lsp::PositionEncodingKind::UTF16;
  bool multiline_tokens = false;
};

struct SemanticHighlight {
  std::uint8_t type = 0;
  SemanticTokenModifiersSet modifiers;
  friend constexpr bool operator==(const SemanticHighlight&, const SemanticHighlight&) = default;
};

constexpr SemanticHighlight highlight(::norvex::protocol::lsp::SemanticTokenTypes type,
                                      SemanticTokenModifiersSet modifiers = {}) noexcept {
  return {static_cast<std::uint8_t>(type), modifiers};
}

// What a language's configuration says about one grammar symbol.
struct MappedSymbol {
  bool highlighted = false;
  std::uint8_t type = 0;
  bool is_keyword = false;
  SemanticTokenModifiersSet modifiers;

  static constexpr MappedSymbol ignored() noexcept { return {}; }
  // Decided per occurrence by the configuration's dynamic resolver.
  static constexpr MappedSymbol dynamic() noexcept { return {true, 0, false, {}}; }
  static constexpr MappedSymbol keyword(SemanticHighlight h) noexcept {
    return {true, h.type, true, h.modifiers};
  }

  friend constexpr bool operator==(const MappedSymbol&, const MappedSymbol&) = default;
};

// What a syntax node stands for in the model: nothing, the metaclass id an unresolved reference expects,
// or a model node.
using AstAssociation = std::variant<std::monostate, std::uint8_t, const BasicAstNode*>;

// Fills the highlight of a name leaf from its association and its context (the enclosing model node).
using HighlightNodeFn = void (*)(SemanticHighlight& result, const tree_sitter::Node& leaf,
                                 const AstAssociation& association, const BasicAstNode& context);
// The highlight of a symbol mapped `dynamic()`; may leave the result empty.
using ResolveDynamicFn = void (*)(std::optional<SemanticHighlight>& result, const tree_sitter::Node& leaf,
                                  const BasicAstNode& context);

// One language's highlighting configuration; refers to storage that lives as long as the process.
struct BasicSemanticHighlighter {
  std::span<const MappedSymbol> symbol_map;
  HighlightNodeFn highlight_node = nullptr;
  ResolveDynamicFn resolve_dynamic = nullptr;
  // The metaclass id of a qualifier of a qualified name that did not resolve.
  std::uint8_t namespace_kind = 0;
};

// Builds a symbol map: one entry per grammar symbol (aliases included).
class SymbolMapBuilder {
 public:
  using Pair = std::pair<std::string_view, MappedSymbol>;

  // Every anonymous symbol made of ASCII letters only becomes a "keyword".
  SymbolMapBuilder(const tree_sitter::LanguageRef& language, std::pmr::memory_resource* resource);
  // Also: an anonymous symbol with a character of a pair's set takes that pair's mapping (the first pair
  // of the list wins), before the letter rule.
  SymbolMapBuilder(const tree_sitter::LanguageRef& language, std::span<const Pair> character_sets,
                   std::pmr::memory_resource* resource);

  // By name: among the named (true) or anonymous (false) symbols, or anonymous first, then named. A
  // name that the grammar does not have is skipped.
  SymbolMapBuilder& set(std::string_view name, MappedSymbol mapping,
                        std::optional<bool> named = std::nullopt);
  SymbolMapBuilder& set_keyword(std::string_view name, ::norvex::protocol::lsp::SemanticTokenTypes type,
                                std::optional<bool> named = std::nullopt);
  SymbolMapBuilder& set(std::uint16_t symbol, MappedSymbol mapping);
  SymbolMapBuilder& set_keyword(std::uint16_t symbol, ::norvex::protocol::lsp::SemanticTokenTypes type);

  std::span<const MappedSymbol> symbol_map() const noexcept { return entries_; }
  // Hands the storage over (to a static that outlives every highlighter made from it).
  std::pmr::vector<MappedSymbol> release() && noexcept { return std::move(entries_); }

 private:
  void assign(std::optional<tree_sitter::Symbol> symbol, MappedSymbol mapping);

  tree_sitter::LanguageRef language_;
  std::pmr::vector<MappedSymbol> entries_;
};

// A place in the text in syntax-tree terms (row, byte column, byte offset) and in the requested encoding.
struct CachedPosition {
  std::uint64_t row = 0;
  std::uint64_t column = 0;
  std::uint64_t byte = 0;
  std::uint64_t line = 0;
  std::uint64_t character = 0;
};

class SemanticTokensBuilder {
 public:
  struct Impl;

  SemanticTokensBuilder();
  SemanticTokensBuilder(SemanticTokensBuilder&& other) noexcept;
  SemanticTokensBuilder& operator=(SemanticTokensBuilder&& other) noexcept;
  SemanticTokensBuilder(const SemanticTokensBuilder&) = delete;
  SemanticTokensBuilder& operator=(const SemanticTokensBuilder&) = delete;
  ~SemanticTokensBuilder();

  void append(const AbsoluteSemanticToken& token);
  // The spans stay valid until the next operation that changes the builder.
  std::span<const AbsoluteSemanticToken> absolute_tokens();
  std::span<const DeltaSemanticToken> delta_tokens();
  std::span<const DeltaSemanticToken> previous_tokens() const noexcept;
  std::uint64_t id() const noexcept;
  bool can_build_edits() const noexcept;

  // A matching id makes the current tokens the base of the next edits; any id then starts a new result.
  void previous_result(std::uint64_t id);
  void previous_result(std::string_view id);

  ::norvex::protocol::lsp::SemanticTokens build(std::pmr::memory_resource* resource);
  std::variant<::norvex::protocol::lsp::SemanticTokens, ::norvex::protocol::lsp::SemanticTokensDelta>
  build_edits(std::pmr::memory_resource* resource);

  Impl& impl() noexcept { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Highlighting entry points; each returns the builder, or null when the document was never parsed.
SemanticTokensBuilder* build_full_semantic_tokens(SemanticTokensBuilder& builder,
                                                  const BasicDocument& document,
                                                  const BasicSemanticHighlighter& highlighter,
                                                  SemanticTokensBuildOptions options);
SemanticTokensBuilder* build_delta_semantic_tokens(SemanticTokensBuilder& builder,
                                                   const BasicDocument& document,
                                                   const BasicSemanticHighlighter& highlighter,
                                                   std::uint64_t previous_id,
                                                   SemanticTokensBuildOptions options);
// An id text that does not read as a number returns null without touching the builder.
SemanticTokensBuilder* build_delta_semantic_tokens(SemanticTokensBuilder& builder,
                                                   const BasicDocument& document,
                                                   const BasicSemanticHighlighter& highlighter,
                                                   std::string_view previous_id,
                                                   SemanticTokensBuildOptions options);
// The tokens of the smallest subtree that covers the range, whole (nothing is clipped). A start line or
// character of 2^32 or more throws gsl::narrowing_error.
SemanticTokensBuilder* build_range_semantic_tokens(SemanticTokensBuilder& builder,
                                                   const BasicDocument& document,
                                                   const BasicSemanticHighlighter& highlighter,
                                                   const Range<Utf8Tag>& range,
                                                   SemanticTokensBuildOptions options);

}  // namespace norvex::ide

template <>
struct fmt::formatter<norvex::ide::SemanticTokenModifiersSet> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  auto format(const norvex::ide::SemanticTokenModifiersSet& set, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "0b{:b}", set.to_uint32());
  }
};

template <>
struct fmt::formatter<norvex::ide::AbsoluteSemanticToken>
    : norvex::detail::RecordFormatterBase<norvex::ide::AbsoluteSemanticToken> {
  static void fields(norvex::detail::RecordFormatter& out, const norvex::ide::AbsoluteSemanticToken& token) {
    out.field("{}", "line", token.line);
    out.field("{}", "character", token.character);
    out.field("{}", "length", token.length);
    out.field("{}", "type", token.type);
    out.field("{}", "modifiers", token.modifiers.to_uint32());
  }
};

template <>
struct fmt::formatter<norvex::ide::DeltaSemanticToken>
    : norvex::detail::RecordFormatterBase<norvex::ide::DeltaSemanticToken> {
  static void fields(norvex::detail::RecordFormatter& out, const norvex::ide::DeltaSemanticToken& token) {
    out.field("{}", "delta_line", token.delta_line);
    out.field("{}", "delta_character", token.delta_character);
    out.field("{}", "length", token.length);
    out.field("{}", "type", token.type);
    out.field("{}", "modifiers", token.modifiers.to_uint32());
  }
};

template <>
struct fmt::formatter<norvex::ide::SemanticHighlight>
    : norvex::detail::RecordFormatterBase<norvex::ide::SemanticHighlight> {
  static void fields(norvex::detail::RecordFormatter& out, const norvex::ide::SemanticHighlight& value) {
    out.field("{}", "type", static_cast<unsigned>(value.type));
    out.field("{}", "modifiers", value.modifiers);
  }
};

template <>
struct fmt::formatter<norvex::ide::MappedSymbol> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  auto format(const norvex::ide::MappedSymbol& value, fmt::format_context& ctx) const {
    if (value.is_keyword)
      return fmt::format_to(ctx.out(), "MappedSymbol::keyword( {:#} )",
                            norvex::ide::SemanticHighlight{value.type, value.modifiers});
    const std::string_view text = value.highlighted ? "MappedSymbol::dynamic()" : "MappedSymbol::ignored()";
    return std::copy(text.begin(), text.end(), ctx.out());
  }
};

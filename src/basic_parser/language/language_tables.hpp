#pragma once
// The tables that builders read out of a generated grammar by name, once per grammar: its keywords (the
// literal tokens that begin with an ASCII letter), the four symbols that parsing and editing treat
// specially, the map from grammar symbols to the language's node types (a symbol named after a type, or
// after a type with an agreed affix, as in "FeatureReference"), and the map from grammar field ids to the
// positions of the language's field names. Afterwards building and walking a tree compares 16-bit
// numbers only. The names in the tables are views into the grammar's static tables.

#include <boost/container/flat_set.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "tree_sitter/tree_sitter.hpp"

namespace norvex {

// Sorted by bytes (a prefix first), without duplicates.
using KeywordList = boost::container::flat_set<std::string_view>;

KeywordList collect_keywords(const tree_sitter::LanguageRef& language);

struct SpecialSymbolNames {
  std::string_view single_line_note;
  std::string_view multiline_note;
  std::string_view open_brace;
  std::optional<std::string_view> unexpected;
};

// Grammar symbols, 0 when the grammar has none; `unexpected` is 0xFFFF then.
struct SpecialSymbols {
  static constexpr std::uint16_t no_unexpected = 0xFFFF;

  std::uint16_t single_line_note = 0;
  std::uint16_t multiline_note = 0;
  std::uint16_t open_brace = 0;
  std::uint16_t unexpected = no_unexpected;

  friend constexpr bool operator==(const SpecialSymbols&, const SpecialSymbols&) = default;
};

// The notes are named symbols, the brace an anonymous one; `unexpected` is looked up named, then
// anonymous.
SpecialSymbols resolve_special_symbols(const tree_sitter::LanguageRef& language,
                                       const SpecialSymbolNames& names);

struct Prefix {
  std::string_view text;
};
struct Suffix {
  std::string_view text;
};
using TypeAffix = std::optional<std::variant<Prefix, Suffix>>;

struct SymbolType {
  // Position of the type's name in the list of type names.
  std::uint8_t type = 0;
  // The symbol's name carried the affix: for this language, a reference to an element of the type.
  bool affixed = false;

  friend constexpr bool operator==(const SymbolType&, const SymbolType&) = default;
};

using SymbolTypeMap = boost::unordered_flat_map<std::uint16_t, SymbolType>;

// One entry per grammar field id from 0 to the field count: the position of the field's name in the
// list of field names, or empty (always for id 0).
using FieldMap = std::vector<std::optional<std::uint16_t>>;

// Maps every regular (visible, named) symbol whose name begins with an ASCII letter and equals a listed
// type name, after the affix is removed when it carries one. At most 254 type names.
SymbolTypeMap map_language_types(const tree_sitter::LanguageRef& language,
                                 std::span<const std::string_view> types, const TypeAffix& affix);

FieldMap map_language_fields(const tree_sitter::LanguageRef& language,
                             std::span<const std::string_view> fields);

struct LanguageTableSpec {
  std::span<const std::string_view> types;
  std::span<const std::string_view> fields;
  SpecialSymbols special_symbols;
  TypeAffix type_affix;
};

struct LanguageTables {
  tree_sitter::LanguageRef language;
  SpecialSymbols special_symbols;
  KeywordList keywords;
  SymbolTypeMap symbol_types;
  FieldMap field_map;
};

LanguageTables make_language_tables(const tree_sitter::LanguageRef& language, const LanguageTableSpec& spec);

}  // namespace norvex

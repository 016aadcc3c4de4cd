#pragma once
// LanguageData: everything the builders need to know of one grammar, looked up by name once, so that
// building and walking a tree compares 16-bit numbers only: the note, brace and error-tolerance
// symbols, the keyword list, the map from grammar symbols to node types (with the reference bit), the
// map from grammar field ids to the language's field codes, the punctuation symbols and the ids of the
// fields "isGlobal", "target" and "source". The type and field names are the language's own and are
// given by it; a record is immutable and read without locks.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "basic_parser/language/language_tables.hpp"

namespace norvex {

class LanguageData {
 public:
  // Node types are the listed names, and the names followed by "Reference" for references to them
  // (at most 254 names); field codes are positions in `field_names`. A grammar without one of the
  // fields "isGlobal", "target" and "source" is a broken contract.
  LanguageData(const tree_sitter::LanguageRef& language, std::span<const std::string_view> type_names,
               std::span<const std::string_view> field_names);

  const tree_sitter::LanguageRef& language() const noexcept { return tables_.language; }
  std::uint16_t single_line_note() const noexcept { return tables_.special_symbols.single_line_note; }
  std::uint16_t multiline_note() const noexcept { return tables_.special_symbols.multiline_note; }
  std::uint16_t block_open() const noexcept { return tables_.special_symbols.open_brace; }
  // 0xFFFF when the grammar has none.
  std::uint16_t unexpected() const noexcept { return tables_.special_symbols.unexpected; }
  const KeywordList& keywords() const noexcept { return tables_.keywords; }
  bool is_keyword(std::string_view text) const { return tables_.keywords.contains(text); }
  const SymbolTypeMap& node_types() const noexcept { return tables_.symbol_types; }
  std::optional<SymbolType> node_type(std::uint16_t symbol) const;
  const FieldMap& fields() const noexcept { return tables_.field_map; }
  std::optional<std::uint16_t> field_code(tree_sitter::FieldId field) const noexcept;
  std::uint16_t open_paren() const noexcept { return open_paren_; }
  std::uint16_t close_paren() const noexcept { return close_paren_; }
  std::uint16_t comma() const noexcept { return comma_; }
  tree_sitter::FieldId is_global_field() const noexcept { return is_global_field_; }
  tree_sitter::FieldId target_field() const noexcept { return target_field_; }
  tree_sitter::FieldId source_field() const noexcept { return source_field_; }

 private:
  LanguageTables tables_;
  std::uint16_t open_paren_ = 0;
  std::uint16_t close_paren_ = 0;
  std::uint16_t comma_ = 0;
  tree_sitter::FieldId is_global_field_{};
  tree_sitter::FieldId target_field_{};
  tree_sitter::FieldId source_field_{};
};

}  // namespace norvex

#include "basic_parser/language/language_data.hpp"

#include "core/contract.hpp"

namespace norvex {

namespace {

LanguageTables make_tables(const tree_sitter::LanguageRef& language,
                           std::span<const std::string_view> type_names,
                           std::span<const std::string_view> field_names) {
  const SpecialSymbols special = resolve_special_symbols(
      language,
      SpecialSymbolNames{"SINGLE_LINE_NOTE", "MULTILINE_NOTE", "{", std::string_view("UNEXPECTED")});
  return make_language_tables(language,
                              LanguageTableSpec{type_names, field_names, special, Suffix{"Reference"}});
}

std::uint16_t anonymous_symbol(const tree_sitter::LanguageRef& language, std::string_view name) {
  const auto symbol = language.symbol_for_name(name, false);
  return symbol ? static_cast<std::uint16_t>(*symbol) : 0;
}

}  // namespace

LanguageData::LanguageData(const tree_sitter::LanguageRef& language,
                           std::span<const std::string_view> type_names,
                           std::span<const std::string_view> field_names)
    : tables_(make_tables(language, type_names, field_names)),
      open_paren_(anonymous_symbol(language, "(")),
      close_paren_(anonymous_symbol(language, ")")),
      comma_(anonymous_symbol(language, ",")) {
  const auto is_global = language.field_id_for_name("isGlobal");
  const auto target = language.field_id_for_name("target");
  const auto source = language.field_id_for_name("source");
  NORVEX_PRECONDITION(is_global.has_value());
  NORVEX_PRECONDITION(target.has_value());
  NORVEX_PRECONDITION(source.has_value());
  is_global_field_ = *is_global;
  target_field_ = *target;
  source_field_ = *source;
}

std::optional<SymbolType> LanguageData::node_type(std::uint16_t symbol) const {
  const auto it = tables_.symbol_types.find(symbol);
  if (it == tables_.symbol_types.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint16_t> LanguageData::field_code(tree_sitter::FieldId field) const noexcept {
  const auto id = static_cast<std::uint16_t>(field);
  return id < tables_.field_map.size() ? tables_.field_map[id] : std::nullopt;
}

}  // namespace norvex

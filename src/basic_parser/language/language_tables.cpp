#include "basic_parser/language/language_tables.hpp"

#include <algorithm>
#include <limits>

#include "core/contract.hpp"

namespace norvex {

namespace {

constexpr bool is_ascii_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Symbols and aliases together, at most what a 16-bit symbol can name.
std::uint32_t symbol_count(const tree_sitter::LanguageRef& language) {
  return std::min<std::uint32_t>(language.symbol_count(), std::numeric_limits<std::uint16_t>::max());
}

std::uint16_t symbol_or_zero(std::optional<tree_sitter::Symbol> symbol) noexcept {
  return symbol ? static_cast<std::uint16_t>(*symbol) : 0;
}

// Calls `f` with every symbol of the kind whose name begins with an ASCII letter, and that name.
template <class F>
void for_each_lettered_symbol(const tree_sitter::LanguageRef& language, TSSymbolType kind, F&& f) {
  const std::uint32_t count = symbol_count(language);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto symbol = static_cast<tree_sitter::Symbol>(i);
    if (language.symbol_type(symbol) != kind) continue;
    const auto name = language.symbol_name(symbol);
    if (!name || name->empty() || !is_ascii_letter(name->front())) continue;
    f(static_cast<std::uint16_t>(i), *name);
  }
}

}  // namespace

KeywordList collect_keywords(const tree_sitter::LanguageRef& language) {
  KeywordList keywords;
  keywords.reserve(50);
  for_each_lettered_symbol(language, TSSymbolTypeAnonymous,
                           [&](std::uint16_t, std::string_view name) { keywords.insert(name); });
  return keywords;
}

SpecialSymbols resolve_special_symbols(const tree_sitter::LanguageRef& language,
                                       const SpecialSymbolNames& names) {
  SpecialSymbols symbols;
  symbols.single_line_note = symbol_or_zero(language.symbol_for_name(names.single_line_note, true));
  symbols.multiline_note = symbol_or_zero(language.symbol_for_name(names.multiline_note, true));
  symbols.open_brace = symbol_or_zero(language.symbol_for_name(names.open_brace, false));
  if (names.unexpected) {
    auto unexpected = language.symbol_for_name(*names.unexpected, true);
    if (!unexpected) unexpected = language.symbol_for_name(*names.unexpected, false);
    if (unexpected) symbols.unexpected = static_cast<std::uint16_t>(*unexpected);
  }
  return symbols;
}

SymbolTypeMap map_language_types(const tree_sitter::LanguageRef& language,
                                 std::span<const std::string_view> types, const TypeAffix& affix) {
  NORVEX_PRECONDITION(types.size() < std::numeric_limits<std::uint8_t>::max(),
                      "Only up to 255 types are supported!");
  SymbolTypeMap map;
  map.reserve(types.size());
  for_each_lettered_symbol(language, TSSymbolTypeRegular, [&](std::uint16_t symbol, std::string_view name) {
    bool affixed = false;
    if (affix) {
      if (const auto* prefix = std::get_if<Prefix>(&*affix)) {
        if (name.starts_with(prefix->text)) {
          name.remove_prefix(prefix->text.size());
          affixed = true;
        }
      } else {
        const auto& suffix = std::get<Suffix>(*affix);
        if (name.ends_with(suffix.text)) {
          name.remove_suffix(suffix.text.size());
          affixed = true;
        }
      }
    }
    const auto found = std::find(types.begin(), types.end(), name);
    if (found == types.end()) return;
    map.insert_or_assign(symbol, SymbolType{static_cast<std::uint8_t>(found - types.begin()), affixed});
  });
  return map;
}

FieldMap map_language_fields(const tree_sitter::LanguageRef& language,
                             std::span<const std::string_view> fields) {
  FieldMap map;
  map.reserve(fields.size());
  const std::uint32_t count =
      std::min<std::uint32_t>(language.field_count(), std::numeric_limits<std::uint16_t>::max() - 1);
  for (std::uint32_t id = 0; id <= count; ++id) {
    const auto name =
        id == 0 ? std::nullopt : language.field_name_for_id(static_cast<tree_sitter::FieldId>(id));
    const auto found = name ? std::find(fields.begin(), fields.end(), *name) : fields.end();
    map.push_back(found == fields.end()
                      ? std::nullopt
                      : std::optional<std::uint16_t>(static_cast<std::uint16_t>(found - fields.begin())));
  }
  return map;
}

LanguageTables make_language_tables(const tree_sitter::LanguageRef& language, const LanguageTableSpec& spec) {
  KeywordList keywords = collect_keywords(language);
  SymbolTypeMap symbol_types = map_language_types(language, spec.types, spec.type_affix);
  FieldMap field_map = map_language_fields(language, spec.fields);
  return LanguageTables{language, spec.special_symbols, std::move(keywords), std::move(symbol_types),
                        std::move(field_map)};
}

}  // namespace norvex

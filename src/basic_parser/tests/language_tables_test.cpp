#include "basic_parser/language/language_tables.hpp"

#include <gtest/gtest.h>
#include <tree_sitter/api.h>
#include <tree_sitter/parser.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/contract_capture.hpp"
#include "tree_sitter/languages.hpp"

namespace norvex {
namespace {

using norvex::testing::ContractCapture;
using norvex::testing::expect_contract_failure;

enum class Kind { Regular, Anonymous, Hidden };

struct FakeSymbol {
  const char* name;
  Kind kind;
};

// A grammar record with only the symbol and field tables that the lookups read.
class FakeGrammar {
 public:
  FakeGrammar(std::vector<FakeSymbol> symbols, std::vector<const char*> fields) : fields_(std::move(fields)) {
    symbols.insert(symbols.begin(), FakeSymbol{"end", Kind::Hidden});
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      names_.push_back(symbols[i].name);
      metadata_.push_back(
          TSSymbolMetadata{symbols[i].kind != Kind::Hidden, symbols[i].kind == Kind::Regular, false});
      public_map_.push_back(static_cast<TSSymbol>(i));
    }
    fields_.insert(fields_.begin(), nullptr);
    language_ = *tree_sitter_kerml();
    language_.symbol_count = static_cast<std::uint32_t>(names_.size());
    language_.alias_count = 0;
    language_.symbol_names = names_.data();
    language_.symbol_metadata = metadata_.data();
    language_.public_symbol_map = public_map_.data();
    language_.field_count = static_cast<std::uint32_t>(fields_.size() - 1);
    language_.field_names = fields_.data();
  }
  FakeGrammar(const FakeGrammar&) = delete;

  tree_sitter::LanguageRef language() const { return tree_sitter::LanguageRef(&language_); }
  std::uint16_t symbol(std::string_view name, Kind kind) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == name && metadata_[i].named == (kind == Kind::Regular) &&
          metadata_[i].visible == (kind != Kind::Hidden)) {
        return static_cast<std::uint16_t>(i);
      }
    }
    return 0;
  }

 private:
  std::vector<const char*> names_;
  std::vector<TSSymbolMetadata> metadata_;
  std::vector<TSSymbol> public_map_;
  std::vector<const char*> fields_;
  TSLanguage language_;
};

TEST(LanguageTables, KeywordsAreTheLiteralTokensThatBeginWithALetterSortedOnce) {
  const FakeGrammar grammar({{"part", Kind::Anonymous},
                             {"def", Kind::Anonymous},
                             {"{", Kind::Anonymous},
                             {";", Kind::Anonymous},
                             {"_hidden", Kind::Anonymous},
                             {"1st", Kind::Anonymous},
                             {"About", Kind::Anonymous},
                             {"part", Kind::Anonymous},
                             {"parts", Kind::Anonymous},
                             {"NAME", Kind::Regular},
                             {"rule", Kind::Hidden},
                             {"", Kind::Anonymous}},
                            {});
  const KeywordList keywords = collect_keywords(grammar.language());
  EXPECT_EQ(std::vector<std::string_view>(keywords.begin(), keywords.end()),
            (std::vector<std::string_view>{"About", "def", "part", "parts"}));
}

TEST(LanguageTables, SpecialSymbolsAreLookedUpByKindAndMissingOnesAreMarked) {
  const FakeGrammar grammar({{"SINGLE_LINE_NOTE", Kind::Regular},
                             {"MULTILINE_NOTE", Kind::Regular},
                             {"{", Kind::Anonymous},
                             {"UNEXPECTED", Kind::Anonymous}},
                            {});
  const SpecialSymbolNames names{"SINGLE_LINE_NOTE", "MULTILINE_NOTE", "{", "UNEXPECTED"};
  const SpecialSymbols symbols = resolve_special_symbols(grammar.language(), names);
  EXPECT_EQ(symbols.single_line_note, grammar.symbol("SINGLE_LINE_NOTE", Kind::Regular));
  EXPECT_EQ(symbols.multiline_note, grammar.symbol("MULTILINE_NOTE", Kind::Regular));
  EXPECT_EQ(symbols.open_brace, grammar.symbol("{", Kind::Anonymous));
  // Not named: found by the second, anonymous lookup.
  EXPECT_EQ(symbols.unexpected, grammar.symbol("UNEXPECTED", Kind::Anonymous));
  EXPECT_NE(symbols.unexpected, 0);

  const FakeGrammar bare({{"{", Kind::Regular}}, {});
  const SpecialSymbols missing = resolve_special_symbols(bare.language(), names);
  EXPECT_EQ(missing, (SpecialSymbols{0, 0, 0, SpecialSymbols::no_unexpected}));
  const SpecialSymbols unnamed = resolve_special_symbols(
      grammar.language(), SpecialSymbolNames{"SINGLE_LINE_NOTE", "MULTILINE_NOTE", "{", {}});
  EXPECT_EQ(unnamed.unexpected, SpecialSymbols::no_unexpected);
}

TEST(LanguageTables, TypeMapTakesRegularSymbolsNamedAfterTypesWithOrWithoutTheAffix) {
  const FakeGrammar grammar({{"Namespace", Kind::Regular},
                             {"NamespaceReference", Kind::Regular},
                             {"FeatureReference", Kind::Regular},
                             {"Reference", Kind::Regular},
                             {"Namespace", Kind::Anonymous},
                             {"Feature", Kind::Hidden},
                             {"_Feature", Kind::Regular},
                             {"Feature", Kind::Regular},
                             {"TypeNamespace", Kind::Regular}},
                            {});
  constexpr std::string_view types[] = {"Namespace", "Feature", "_Feature", "Reference"};
  const SymbolTypeMap map = map_language_types(grammar.language(), types, Suffix{"Reference"});
  const auto at = [&](std::uint16_t symbol) {
    return map.contains(symbol) ? map.at(symbol) : SymbolType{99, false};
  };
  EXPECT_EQ(at(1), (SymbolType{0, false}));
  EXPECT_EQ(at(2), (SymbolType{0, true}));
  EXPECT_EQ(at(3), (SymbolType{1, true}));
  // The shortened name of "Reference" is empty and names no type; an affixed name is looked up only short.
  EXPECT_FALSE(map.contains(4));
  EXPECT_FALSE(map.contains(5));
  EXPECT_FALSE(map.contains(6));
  EXPECT_FALSE(map.contains(7));
  EXPECT_EQ(at(8), (SymbolType{1, false}));
  EXPECT_EQ(map.size(), 4u);

  const SymbolTypeMap prefixed = map_language_types(grammar.language(), types, Prefix{"Type"});
  EXPECT_EQ(prefixed.at(9), (SymbolType{0, true}));
  const SymbolTypeMap plain = map_language_types(grammar.language(), types, std::nullopt);
  EXPECT_TRUE(
      std::all_of(plain.begin(), plain.end(), [](const auto& entry) { return !entry.second.affixed; }));
  EXPECT_EQ(plain.at(4), (SymbolType{3, false}));
}

TEST(LanguageTables, FieldMapHasAnEntryPerFieldIdAndNoneForIdZero) {
  const FakeGrammar grammar({}, {"declaredName", "isAbstract", "parts"});
  constexpr std::string_view fields[] = {"isAbstract", "declaredName", "missing"};
  const FieldMap map = map_language_fields(grammar.language(), fields);
  EXPECT_EQ(map, (FieldMap{std::nullopt, 1, 0, std::nullopt}));
}

class LanguageTablesContracts : public ContractCapture {};

TEST_F(LanguageTablesContracts, AtMost254TypeNames) {
  const FakeGrammar grammar({{"T0", Kind::Regular}}, {});
  std::vector<std::string> storage;
  for (int i = 0; i < 255; ++i) storage.push_back("T" + std::to_string(i));
  const std::vector<std::string_view> names(storage.begin(), storage.end());
  EXPECT_EQ(map_language_types(grammar.language(), std::span(names).first(254), std::nullopt).size(), 1u);
  const auto failure =
      expect_contract_failure([&] { (void)map_language_types(grammar.language(), names, std::nullopt); });
  EXPECT_EQ(failure.condition,
            "Precondition failed: types.size() < std::numeric_limits<std::uint8_t>::max()");
  EXPECT_EQ(failure.message, "Only up to 255 types are supported!");
}

TEST(LanguageTables, TheGrammarsGiveTheirKeywordsSymbolsAndTables) {
  const tree_sitter::LanguageRef sysml(tree_sitter_sysml());
  constexpr std::string_view types[] = {"Namespace", "Feature", "PartUsage", "Comment"};
  constexpr std::string_view fields[] = {"declaredName", "target", "source", "isGlobal"};
  const SpecialSymbols special = resolve_special_symbols(
      sysml, SpecialSymbolNames{"SINGLE_LINE_NOTE", "MULTILINE_NOTE", "{", std::string_view("UNEXPECTED")});
  const LanguageTables tables =
      make_language_tables(sysml, LanguageTableSpec{types, fields, special, Suffix{"Reference"}});
  EXPECT_EQ(tables.language.get(), tree_sitter_sysml());
  EXPECT_TRUE(tables.keywords.contains("part"));
  EXPECT_TRUE(tables.keywords.contains("def"));
  EXPECT_FALSE(tables.keywords.contains("{"));
  EXPECT_TRUE(std::is_sorted(tables.keywords.begin(), tables.keywords.end()));
  EXPECT_EQ(sysml.symbol_name(tree_sitter::Symbol{special.single_line_note}), "SINGLE_LINE_NOTE");
  EXPECT_EQ(sysml.symbol_name(tree_sitter::Symbol{special.open_brace}), "{");
  EXPECT_NE(special.unexpected, SpecialSymbols::no_unexpected);
  EXPECT_EQ(tables.field_map.size(), sysml.field_count() + 1u);
  const auto target = sysml.field_id_for_name("target");
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(tables.field_map[static_cast<std::uint16_t>(*target)], 1);
  bool has_reference = false;
  for (const auto& [symbol, type] : tables.symbol_types) {
    const auto name = sysml.symbol_name(tree_sitter::Symbol{symbol});
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(*name, std::string(types[type.type]) + (type.affixed ? "Reference" : ""));
    has_reference |= type.affixed;
  }
  EXPECT_TRUE(has_reference);
}

}  // namespace
}  // namespace norvex

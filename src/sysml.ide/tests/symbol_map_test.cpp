// The symbol maps of the two grammars and the rules of the builder that makes them.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory_resource>
#include <string>

#include "sysml.ide/semantic_highlighting.hpp"
#include "tree_sitter/languages.hpp"

namespace norvex::sysml::ide {
namespace {

namespace lsp = protocol::lsp;
using ::norvex::ide::highlight;
using ::norvex::ide::MappedSymbol;
using ::norvex::ide::SymbolMapBuilder;

MappedSymbol entry(std::span<const MappedSymbol> map, const tree_sitter::LanguageRef& language,
                   std::string_view name, bool named = false) {
  const auto symbol = language.symbol_for_name(name, named);
  EXPECT_TRUE(symbol.has_value()) << name;
  return symbol ? map[static_cast<std::uint16_t>(*symbol)] : MappedSymbol::ignored();
}

TEST(SymbolMaps, EntriesOfBothGrammars) {
  const MappedSymbol op = MappedSymbol::keyword(highlight(lsp::SemanticTokenTypes::Operator));
  const MappedSymbol kw = MappedSymbol::keyword(highlight(lsp::SemanticTokenTypes::Keyword));
  struct Case {
    std::string_view name;
    bool named;
    MappedSymbol kerml;
    MappedSymbol sysml;
  };
  const Case cases[] = {
      {":", false, MappedSymbol::ignored(), MappedSymbol::ignored()},
      {":>", false, MappedSymbol::ignored(), MappedSymbol::ignored()},
      {"::", false, MappedSymbol::ignored(), MappedSymbol::ignored()},
      {";", false, MappedSymbol::ignored(), MappedSymbol::ignored()},
      {"=>", false, MappedSymbol::ignored(), MappedSymbol::ignored()},
      {":=", false, op, op},
      {",", false, op, op},
      {"->", false, op, op},
      {"and", false, op, op},
      {"istype", false, op, op},
      {"true", false, kw, kw},
      {"abstract", false, kw, kw},
      {"not", false, MappedSymbol::dynamic(), MappedSymbol::dynamic()},
      {"<", false, MappedSymbol::dynamic(), MappedSymbol::dynamic()},
      {"metadata", false, MappedSymbol::dynamic(), MappedSymbol::dynamic()},
      {"if", false, op, MappedSymbol::dynamic()},
      {"else", false, op, MappedSymbol::dynamic()},
      {"STRING_VALUE", true, MappedSymbol::keyword(highlight(lsp::SemanticTokenTypes::String)),
       MappedSymbol::keyword(highlight(lsp::SemanticTokenTypes::String))},
      {"REGULAR_COMMENT", true, MappedSymbol::keyword(highlight(lsp::SemanticTokenTypes::String)),
       MappedSymbol::keyword(highlight(lsp::SemanticTokenTypes::String))},
      {"MULTILINE_NOTE", true, MappedSymbol::keyword(highlight(lsp::SemanticTokenTypes::Comment)),
       MappedSymbol::keyword(highlight(lsp::SemanticTokenTypes::Comment))},
      {"NAME", true, MappedSymbol::ignored(), MappedSymbol::ignored()},
  };
  const tree_sitter::LanguageRef kerml(tree_sitter_kerml());
  const tree_sitter::LanguageRef sysml(tree_sitter_sysml());
  ASSERT_EQ(kerml_symbol_map().size(), kerml.symbol_count());
  ASSERT_EQ(sysml_symbol_map().size(), sysml.symbol_count());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(entry(kerml_symbol_map(), kerml, c.name, c.named), c.kerml);
    EXPECT_EQ(entry(sysml_symbol_map(), sysml, c.name, c.named), c.sysml);
  }
}

TEST(SymbolMapBuilder, FirstMatchingSetWinsThenTheLetterRuleAndNamedLookups) {
  const tree_sitter::LanguageRef sysml(tree_sitter_sysml());
  const MappedSymbol first = MappedSymbol::keyword(highlight(lsp::SemanticTokenTypes::Regexp));
  const MappedSymbol second = MappedSymbol::keyword(highlight(lsp::SemanticTokenTypes::Macro));
  const SymbolMapBuilder::Pair pairs[] = {{":", first}, {":>=", second}, {"", MappedSymbol::dynamic()}};
  SymbolMapBuilder builder(sysml, pairs, std::pmr::get_default_resource());
  EXPECT_EQ(entry(builder.symbol_map(), sysml, ":>"), first);
  EXPECT_EQ(entry(builder.symbol_map(), sysml, "="), second);
  EXPECT_EQ(entry(builder.symbol_map(), sysml, ";"), MappedSymbol::ignored());
  EXPECT_EQ(entry(builder.symbol_map(), sysml, "part"),
            MappedSymbol::keyword(highlight(lsp::SemanticTokenTypes::Keyword)));
  // Unknown names are skipped; a named lookup does not reach anonymous symbols.
  builder.set("no such symbol", MappedSymbol::dynamic()).set("part", MappedSymbol::dynamic(), true);
  EXPECT_EQ(entry(builder.symbol_map(), sysml, "part").is_keyword, true);
  builder.set("part", MappedSymbol::dynamic());
  EXPECT_EQ(entry(builder.symbol_map(), sysml, "part"), MappedSymbol::dynamic());
}

TEST(SymbolMapTexts, ThreeKindsOfEntries) {
  EXPECT_EQ(fmt::format("{}", MappedSymbol::ignored()), "MappedSymbol::ignored()");
  EXPECT_EQ(fmt::format("{}", MappedSymbol::dynamic()), "MappedSymbol::dynamic()");
  const std::string keyword =
      fmt::format("{}", MappedSymbol::keyword(highlight(lsp::SemanticTokenTypes::Operator)));
  EXPECT_TRUE(keyword.starts_with("MappedSymbol::keyword( SemanticHighlight")) << keyword;
  EXPECT_NE(keyword.find(".type = 21"), std::string::npos) << keyword;
  EXPECT_NE(keyword.find(".modifiers = 0b0"), std::string::npos) << keyword;
}

}  // namespace
}  // namespace norvex::sysml::ide

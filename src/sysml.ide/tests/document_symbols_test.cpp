// The outline of small models and of a real one against its stored outline; the accepter's contract and
// the unparsed document.

#include "sysml.ide/document_symbols.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "ide_fixture.hpp"
#include "testing/build_paths.hpp"
#include "testing/contract_capture.hpp"

namespace norvex::sysml::ide {
namespace {

using ::norvex::ide::DocumentSymbol;

// "depth|name|detail|kind|first-last" per symbol.
std::vector<std::string> outline(const BasicDocument& document) {
  tree_sitter::TreeCursor cursor(document.cst()->root_node());
  auto walker = ::norvex::ide::collect_document_symbols(
      cursor, document, accept_document_symbol, std::pmr::get_default_resource(), document_symbol_filter);
  std::vector<std::string> out;
  while (std::optional<DocumentSymbol> symbol = walker.next()) {
    EXPECT_FALSE(symbol->selection_range);
    EXPECT_EQ(symbol->position, BlockPosition{});
    out.push_back(fmt::format("{}|{}|{}|{}|{}-{}", symbol->depth, symbol->name_view(),
                              symbol->detail ? std::string_view(*symbol->detail) : "-",
                              ::norvex::ide::lsp_symbol_kind_name(symbol->kind), symbol->range.start.line,
                              symbol->range.end.line));
  }
  return out;
}

std::vector<std::string> outline_of(std::string_view text) {
  const auto built = testing::build_text(std::string(text));
  return outline(*built.documents.front());
}

TEST(DocumentSymbols, OutlinesOfSmallModels) {
  struct Case {
    std::string_view text;
    std::vector<std::string> expected;
  };
  const Case cases[]{
      {"", {}},
      {"// nothing but a note\n", {}},
      // Memberships add no level.
      {"package P {\n  part a;\n}\n", {"0|P|Package|Namespace|0-2", "1|a|PartUsage|Variable|1-1"}},
      // An unnamed element adds no level: its named members stand at its own.
      {"part : T {\n  part b;\n}\npart def T;\n",
       {"0|b|PartUsage|Property|1-1", "0|T|PartDefinition|Struct|3-3"}},
      {"part <s>;\n", {"0|s|PartUsage|Variable|0-0"}},
      // Imports and feature values contribute nothing; an alias is offered like any element.
      {"package Q { part def D; }\npackage P {\n  import Q::*;\n  alias M for Q::D;\n  attribute x = 1;\n}\n",
       {"0|Q|Package|Namespace|0-0", "1|D|PartDefinition|Struct|0-0", "0|P|Package|Namespace|1-5",
        "1|M|Membership|Class|3-3", "1|x|AttributeUsage|Variable|4-4"}},
      // Depth comes back down after a nested body.
      {"package A {\n  package B {\n    part c;\n  }\n  part d;\n}\npart e;\n",
       {"0|A|Package|Namespace|0-5", "1|B|Package|Namespace|1-3", "2|c|PartUsage|Variable|2-2",
        "1|d|PartUsage|Variable|4-4", "0|e|PartUsage|Variable|6-6"}},
  };
  for (const Case& c : cases) EXPECT_EQ(outline_of(c.text), c.expected) << c.text;
}

TEST(DocumentSymbols, TextForm) {
  const auto built = testing::build_text("part def T;\n");
  tree_sitter::TreeCursor cursor(built.documents.front()->cst()->root_node());
  auto walker =
      ::norvex::ide::collect_document_symbols(cursor, *built.documents.front(), accept_document_symbol,
                                              std::pmr::get_default_resource(), document_symbol_filter);
  const auto symbol = walker.next();
  ASSERT_TRUE(symbol);
  EXPECT_EQ(
      fmt::format("{}", *symbol),
      "{ .name = \"T\", .detail = \"PartDefinition\", .depth = 0, .type = 0, .kind = Struct, .deprecated = "
      "false, .position = { .block = 0, .item = 0, }, .range = { .start = { .line = 0, .character = 0, }, "
      ".end = { .line = 0, .character = 11, }, }, }");
  EXPECT_FALSE(walker.next());
}

// A language may set the optional fields through the builder; the depth and range stay the walker's.
TEST(DocumentSymbols, TheBuilderSetsTheOptionalFields) {
  const auto built = testing::build_text("part def T;\n");
  tree_sitter::TreeCursor cursor(built.documents.front()->cst()->root_node());
  const RangeUtf8 selection{{0, 9}, {0, 10}};
  const auto rich = [&](const BasicAstNode&, const ::norvex::ide::DocumentSymbolAccepter& accepter) {
    accepter.accept(StringID("T"), protocol::lsp::SymbolKind::Struct)
        .deprecated(true)
        .selection_range(selection);
  };
  auto walker = ::norvex::ide::collect_document_symbols(
      cursor, *built.documents.front(), rich, std::pmr::get_default_resource(), document_symbol_filter);
  const auto symbol = walker.next();
  ASSERT_TRUE(symbol);
  DocumentSymbol expected;
  expected.name = StringID("T");
  expected.kind = protocol::lsp::SymbolKind::Struct;
  expected.deprecated = true;
  expected.range = {{0, 0}, {0, 11}};
  expected.selection_range = selection;
  EXPECT_EQ(*symbol, expected);
  // Names compare by alternative too.
  expected.name = std::pmr::string("T");
  EXPECT_NE(*symbol, expected);
}

class DocumentSymbolsContract : public norvex::testing::ContractCapture {};

TEST_F(DocumentSymbolsContract, ASecondSymbolForOneNodeIsRefused) {
  const auto built = testing::build_text("part def T;\n");
  tree_sitter::TreeCursor cursor(built.documents.front()->cst()->root_node());
  const auto twice = [](const BasicAstNode&, const ::norvex::ide::DocumentSymbolAccepter& accepter) {
    accepter.accept(std::string_view("one"), protocol::lsp::SymbolKind::Class);
    accepter.accept(std::string_view("two"), protocol::lsp::SymbolKind::Class);
  };
  auto walker = ::norvex::ide::collect_document_symbols(
      cursor, *built.documents.front(), twice, std::pmr::get_default_resource(), document_symbol_filter);
  const auto failure = norvex::testing::expect_contract_failure([&] { walker.next(); });
  EXPECT_EQ(failure.condition, "Precondition failed: !storage_->has_value()");
  EXPECT_EQ(failure.message, "Symbol has already been added");
}

TEST(DocumentSymbols, AnUnparsedDocumentIsRefused) {
  DocumentOptions options;
  options.url = boost::urls::url("file:///test/unparsed.sysml");
  options.language = sysml_language_id();
  const Ref<SysMLDocument> document = make_document_st(std::move(options));
  const auto built = testing::build_text("part def T;\n");
  tree_sitter::TreeCursor cursor(built.documents.front()->cst()->root_node());
  EXPECT_THROW(
      ::norvex::ide::collect_document_symbols(cursor, *document, accept_document_symbol,
                                              std::pmr::get_default_resource(), document_symbol_filter),
      std::bad_optional_access);
}

TEST(DocumentSymbols, PartsTreeMatchesItsStoredOutline) {
  const std::filesystem::path shared = NORVEX_SHARED_DATA;
  const std::filesystem::path stored = std::filesystem::path(NORVEX_SOURCE_DIR) / "src" / "sysml.ide" /
                                       "tests" / "data" / "parts_tree_1a.outline";
  std::vector<std::string> expected;
  std::ifstream in(stored);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.front() != '#') expected.push_back(line);
  ASSERT_EQ(expected.size(), 31u) << stored;

  auto documents = sysml::testing::model_documents(shared / "sysml.library", DocumentTier::StandardLibrary);
  const std::filesystem::path model =
      shared / "models" / "sysml-validation" / "01-Parts Tree" / "1a-Parts Tree.sysml";
  documents.push_back(
      sysml::testing::model_document(model, sysml::testing::read_text(model), DocumentTier::Project));
  const auto built = testing::build_documents(std::move(documents));
  EXPECT_EQ(outline(*built.documents.back()), expected);
}

}  // namespace
}  // namespace norvex::sysml::ide

// Broken inputs and the syntax diagnostics they give: messages, codes, severities and places. Lists of
// expected symbols depend on the grammars' internals: their form is checked, not their contents.

#include <gtest/gtest.h>
#include <tree_sitter/api.h>
#include <tree_sitter/parser.h>

#include <string>
#include <string_view>
#include <vector>

#include "basic_parser/tests/walk_helpers.hpp"

namespace norvex {
namespace {

using testing::make_walk_document;
using testing::walk;

struct SyntaxCase {
  std::string_view name;
  std::string_view language;
  std::string_view text;
  // The whole message, or, when `listed` is set, the lead before ", expected one of [...]."
  std::string_view message;
  bool listed;
  std::uint64_t offset;
  std::uint64_t end;
  std::string_view code = "parsing-error";
  DiagnosticSeverity severity = DiagnosticSeverity::error;
};

void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << c.name; }

// The items of "[...]": each quoted, none hidden.
::testing::AssertionResult well_formed_list(std::string_view list) {
  if (!list.starts_with('[') || !list.ends_with(']'))
    return ::testing::AssertionFailure() << "not bracketed: " << list;
  list = list.substr(1, list.size() - 2);
  while (!list.empty()) {
    if (!list.starts_with('"')) return ::testing::AssertionFailure() << "unquoted item at " << list;
    std::size_t close = 1;
    while (close < list.size() && list[close] != '"') close += list[close] == '\\' ? 2 : 1;
    if (close >= list.size()) return ::testing::AssertionFailure() << "unterminated item";
    if (list[1] == '_') return ::testing::AssertionFailure() << "hidden item " << list.substr(0, close + 1);
    list.remove_prefix(close + 1);
    if (!list.empty()) {
      if (!list.starts_with(", ")) return ::testing::AssertionFailure() << "bad separator at " << list;
      list.remove_prefix(2);
    }
  }
  return ::testing::AssertionSuccess();
}

const SyntaxCase kCases[] = {
    {"missing semicolon", "sysml", "part def A { part a : T }", "Expected a token. Did you forget ';'?",
     false, 24, 24},
    {"missing name", "kerml", "alias A for ;", "Expected a token. Did you forget an identifier?", false, 12,
     12},
    {"stray name next to a misspelt keyword", "sysml", "part def A { attribut x; }",
     "Unexpected identifier, did you mean 'attribute'?", false, 13, 21},
    {"misspelt keyword after a name", "sysml", "zzz attribut;",
     "Unexpected identifier, did you mean 'attribute'?", false, 4, 12},
    {"a keyword read as a stray name", "sysml", "zzz def = : part",
     "Unexpected identifier, did you mean 'def'?", false, 4, 7},
    {"stray name matching no keyword", "sysml", "zzz yyy;", "Unexpected identifier", true, 0, 3},
    {"unexpected closing brace", "sysml", "part def A { } }", "Unexpected '}'", true, 15, 16},
    {"stray punctuation", "sysml", "part def A { ; ; }", "Unexpected ';'", true, 13, 14},
    {"keyword where a name belongs", "sysml", "part def A { part part b; }", "Unexpected 'part'", true, 13,
     17},
    {"error node without content", "kerml", "type T { feature f : ; }", "Unexpected token ':'.", false, 19,
     20},
    {"unclosed body at the end of the text", "sysml", "part def A {", "Unexpected EOF.", false, 12, 12},
    {"cut off inside a declaration", "sysml", "package P {\n  part def A {\n    attribute x",
     "Unexpected EOF.", false, 42, 42},
    {"only closing braces", "sysml", "}}", "Unexpected '}'.", false, 0, 1},
    {"note inside an error", "sysml", "part def A { = // n\n = }", "Could not attach comment to a symbol",
     false, 15, 19, "comment", DiagnosticSeverity::warning},
};

class SyntaxDiagnostics : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxDiagnostics, GiveTheirMessageCodeSeverityAndPlace) {
  const SyntaxCase& c = GetParam();
  SourceFileBuilder builder(c.language == "kerml" ? testing::kerml_data() : testing::sysml_data());
  const auto document = make_walk_document(c.text, c.language);
  const auto diagnostics = walk(builder, document, true);
  const Diagnostic* found = nullptr;
  for (const Diagnostic& diagnostic : diagnostics) {
    if (diagnostic.segment.offset == c.offset && diagnostic.segment.end == c.end &&
        diagnostic.message.starts_with(c.message)) {
      found = &diagnostic;
    }
  }
  std::string all;
  for (const Diagnostic& diagnostic : diagnostics) {
    all +=
        fmt::format("\n  {}-{}: {}", diagnostic.segment.offset, diagnostic.segment.end, diagnostic.message);
  }
  ASSERT_NE(found, nullptr) << "got:" << all;
  EXPECT_EQ(found->code.has_value() ? code_text(*found->code) : "", c.code);
  EXPECT_EQ(found->severity, c.severity);
  const TextDocument& text = document->text_document()->unsafe_get();
  EXPECT_EQ(found->segment.range.start, text.utf8_position_at(c.offset));
  EXPECT_EQ(found->segment.range.end, text.utf8_position_at(c.end));
  if (c.listed) {
    const std::string_view message = found->message;
    const std::string lead = std::string(c.message) + ", expected one of ";
    ASSERT_TRUE(message.starts_with(lead)) << message;
    ASSERT_TRUE(message.ends_with(".")) << message;
    EXPECT_TRUE(well_formed_list(message.substr(lead.size(), message.size() - lead.size() - 1)));
  } else {
    EXPECT_EQ(found->message, c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SyntaxDiagnostics, ::testing::ValuesIn(kCases));

// Each problem is reported once, where the walk meets it.
TEST(SyntaxDiagnosticsOnce, AnUnclosedBodyIsReportedOnceAndItsContentIsStillBuilt) {
  SourceFileBuilder builder(testing::sysml_data());
  const auto document = make_walk_document("part def A {\n  part a;\n  part b;\n");
  const auto diagnostics = walk(builder, document);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_TRUE(diagnostics[0].message.starts_with("Unexpected EOF"));
  ASSERT_EQ(document->error_nodes().size(), 1u);
  // The declarations inside the error were built: the root and the nodes below it.
  EXPECT_GE(document->nodes().size(), 4u);
  EXPECT_EQ(document->build_state(), BuildState::Parsed);
}

TEST(SyntaxDiagnosticsOnce, ValidDeclarationsInsideAnErrorAreBuiltInSourceOrder) {
  SourceFileBuilder builder(testing::sysml_data());
  const auto document = make_walk_document("package P { part def A; } } part def B; part def C;");
  const auto diagnostics = walk(builder, document);
  ASSERT_EQ(diagnostics.size(), 1u) << diagnostics[0].message;
  std::vector<std::uint32_t> starts;
  for (const auto& node : document->nodes()) {
    if (const auto cst = node.cst_node(); cst && cst->type() == "PartDefinition")
      starts.push_back(cst->start_byte());
  }
  EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
  EXPECT_EQ(starts.size(), 3u);
}

// An UNEXPECTED node is reported once and never handed on to be built; a lexical error inside an
// error node is reported once, with its text, and never stands for the error node's token.
TEST(SyntaxDiagnosticsOnce, UnexpectedNodesAndLexicalErrors) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"part def P :> ;", "Unexpected ':>', expected one of ["},
      {"part p defined by ;", "Unexpected 'defined', expected one of ["},
      {"attribute a = \"abc", "Unexpected token '\"abc'."},
      {"part 'abc;", "Unexpected token ''abc;'."},
  };
  for (const Case& c : cases) {
    SourceFileBuilder builder(testing::sysml_data());
    const auto document = make_walk_document(c.text);
    const auto diagnostics = walk(builder, document);
    std::string all;
    for (const Diagnostic& diagnostic : diagnostics) all += "\n  " + diagnostic.message;
    ASSERT_EQ(diagnostics.size(), 1u) << c.text << ":" << all;
    EXPECT_TRUE(diagnostics[0].message.starts_with(c.message)) << diagnostics[0].message;
    for (const auto& node : document->nodes()) {
      if (const auto cst = node.cst_node()) EXPECT_NE(cst->type(), "UNEXPECTED") << c.text;
    }
  }
}

TEST(ExpectedSymbols, FollowTheLookaheadIteratorWithoutHiddenNames) {
  SourceFileBuilder builder(testing::sysml_data());
  const auto document = make_walk_document("part def A { } }");
  walk(builder, document);
  const CstNode root = document->cst()->root_node();
  const tree_sitter::LanguageRef language(tree_sitter_sysml());
  for (std::uint16_t state = 2; state < 40; ++state) {
    fmt::memory_buffer out;
    builder.expected_symbols(out, root, tree_sitter::StateId{state});
    std::string expected = "[";
    for (const std::string_view name : lookahead_names(language, tree_sitter::StateId{state})) {
      if (name.starts_with('_')) continue;
      if (expected.size() > 1) expected += ", ";
      expected += fmt::format("{:?}", name);
    }
    expected += "]";
    EXPECT_EQ(std::string_view(out.data(), out.size()), expected) << state;
    EXPECT_TRUE(well_formed_list(std::string_view(out.data(), out.size())));
  }
}

// The grammars reserve their keywords, so a name spelt like one needs a grammar that calls a keyword by
// another name: here "part" is listed as the keyword "foo", which the lexer reads as a name.
TEST(SyntaxDiagnosticsKeywords, ANameSpeltLikeAKeywordBeforeAStrayTokenIsNamed) {
  static TSLanguage renamed = *tree_sitter_sysml();
  static std::vector<const char*> names(renamed.symbol_names,
                                        renamed.symbol_names + renamed.symbol_count + renamed.alias_count);
  for (const char*& name : names) {
    if (std::string_view(name) == "part") name = "foo";
  }
  renamed.symbol_names = names.data();
  static const testing::GrammarNames grammar_names(&renamed);
  static const LanguageData data(tree_sitter::LanguageRef(&renamed), grammar_names.types,
                                 grammar_names.fields);
  ASSERT_TRUE(data.is_keyword("foo"));
  SourceFileBuilder builder(data);
  const auto document = make_walk_document("attribute foo doc 2.5");
  const auto diagnostics = walk(builder, document);
  ASSERT_FALSE(diagnostics.empty());
  EXPECT_EQ(diagnostics[0].message, "Unexpected keyword 'foo', expected identifier.");
  EXPECT_EQ(diagnostics[0].segment.offset, 10u);
  EXPECT_EQ(diagnostics[0].segment.end, 13u);
}

}  // namespace
}  // namespace norvex

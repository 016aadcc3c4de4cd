// Highlighting of model text: keywords, operators and literals from the grammar symbol, names from the
// element they declare or refer to, dynamic keywords from the surrounding element, positions in three
// encodings, multi-line notes whole or split, range requests, error recovery and broken tables.

#include <gtest/gtest.h>

#include <gsl/narrow>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "highlight_fixture.hpp"

namespace norvex::sysml::ide {
namespace {

namespace lsp = protocol::lsp;
using ::norvex::ide::AbsoluteSemanticToken;
using ::norvex::ide::SemanticTokensBuilder;
using ::norvex::ide::SemanticTokensBuildOptions;
using Strings = std::vector<std::string>;

constexpr SemanticTokensBuildOptions utf8{lsp::PositionEncodingKind::UTF8, false};
constexpr SemanticTokensBuildOptions utf16{lsp::PositionEncodingKind::UTF16, false};
constexpr SemanticTokensBuildOptions utf32{lsp::PositionEncodingKind::UTF32, false};

std::vector<AbsoluteSemanticToken> full_tokens(const BasicDocument& document, SemanticTokensBuildOptions options) {
  SemanticTokensBuilder builder;
  EXPECT_NE(::norvex::ide::build_full_semantic_tokens(builder, document, testing::highlighter_for(document), options),
            nullptr);
  const auto tokens = builder.absolute_tokens();
  return {tokens.begin(), tokens.end()};
}

Strings describe_text(const std::string& text, std::string_view extension = ".sysml") {
  const auto built = testing::build_text(text, extension);
  return testing::describe(full_tokens(*built.documents.front(), utf8), text);
}

TEST(SemanticHighlighting, TokensOfSmallModels) {
  struct Case {
    std::string text;
    Strings tokens;
    std::string_view extension = ".sysml";
  };
  const Case cases[] = {
      {"part def P;", {"part:keyword", "def:keyword", "P:struct+declaration"}},
      // A resolved name takes its target's colour without "declaration"; unresolved qualifiers are
      // namespaces, an unresolved last segment the kind its reference expects.
      {"part def A;\npart def B :> A;\npart x : Q::R;",
       {"part:keyword", "def:keyword", "A:struct+declaration", "part:keyword", "def:keyword",
        "B:struct+declaration", "A:struct", "part:keyword", "x:variable+declaration+static", "Q:namespace",
        "R:type"}},
      // "not" in an expression is an operator, literals and keywords keep their own colours.
      {"attribute a = not true;",
       {"attribute:keyword", "a:variable+declaration+static", "=:operator", "not:operator", "true:keyword"}},
      {"attribute b = if false ? 1 else null;",
       {"attribute:keyword", "b:variable+declaration+static", "=:operator", "if:operator", "false:keyword",
        "?:operator", "1:number", "else:operator", "null:keyword"}},
      // ":>" and "::" are never coloured, ":=" and "," are operators, "=>" never.
      {"part def C { attribute c := (1, 2); }\npart d => C::c;",
       {"part:keyword", "def:keyword", "C:struct+declaration", "attribute:keyword", "c:property+declaration",
        ":=:operator", "1:number", ",:operator", "2:number", "part:keyword", "d:variable+declaration+static",
        "C:struct", "c:property"}},
      {"feature f = if true ? 1 else 2;",
       {"feature:keyword", "f:variable+declaration+static", "=:operator", "if:operator", "true:keyword",
        "?:operator", "1:number", "else:operator", "2:number"},
       ".kerml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(describe_text(c.text, c.extension), c.tokens);
  }
}

}  // namespace
}  // namespace norvex::sysml::ide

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

std::vector<AbsoluteSemanticToken> full_tokens(const BasicDocument& document,
                                               SemanticTokensBuildOptions options) {
  SemanticTokensBuilder builder;
  EXPECT_NE(::norvex::ide::build_full_semantic_tokens(builder, document, testing::highlighter_for(document),
                                                      options),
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
      // SysML's "if" of an if-action and "metadata" of a declaration are keywords.
      {"action act { if true { } }\nmetadata def M;",
       {"action:keyword", "act:variable+declaration+static", "if:keyword", "true:keyword", "metadata:keyword",
        "def:keyword", "M:struct+declaration"}},
      {"part def X;\nattribute m = X.metadata;",
       {"part:keyword", "def:keyword", "X:struct+declaration", "attribute:keyword",
        "m:variable+declaration+static", "=:operator", "X:struct", ".:operator", "metadata:operator"}},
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

struct Tok {
  std::uint64_t line, character, length, type;
  friend bool operator==(const Tok&, const Tok&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Tok& t) {
    return out << "(" << t.line << ", " << t.character << ", " << t.length << ", " << t.type << ")";
  }
};

std::vector<Tok> positions(std::span<const AbsoluteSemanticToken> tokens) {
  std::vector<Tok> out;
  for (const auto& t : tokens) out.push_back({t.line, t.character, t.length, t.type});
  return out;
}

constexpr std::uint64_t keyword = 15, comment = 17, string = 18, number = 19, oper = 21, structure = 5;

TEST(SemanticHighlighting, CodePointsAboveTheBasicPlaneInEachEncoding) {
  // The literal holds "a", U+1F600 and "b"; the tokens after it on the line move by the same amount.
  const std::string text =
      "attribute s = \"a\xF0\x9F\x98\x80"
      "b\" + 1;";
  const auto built = testing::build_text(text);
  const BasicDocument& document = *built.documents.front();
  struct Case {
    SemanticTokensBuildOptions options;
    std::uint64_t literal_length;
  };
  for (const Case& c : {Case{utf8, 8}, Case{utf16, 6}, Case{utf32, 5}}) {
    SCOPED_TRACE(static_cast<int>(c.options.encoding));
    const auto tokens = positions(full_tokens(document, c.options));
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(tokens[3], (Tok{0, 14, c.literal_length, string}));
    EXPECT_EQ(tokens[4], (Tok{0, 15 + c.literal_length, 1, oper}));
    EXPECT_EQ(tokens[5], (Tok{0, 17 + c.literal_length, 1, number}));
  }
}

TEST(SemanticHighlighting, InvalidByteCountsAsOneUnitInEachEncoding) {
  const std::string text =
      "attribute s = \"a\xFF"
      "b\";";
  const auto built = testing::build_text(text);
  for (const auto options : {utf8, utf16, utf32}) {
    const auto tokens = positions(full_tokens(*built.documents.front(), options));
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[3], (Tok{0, 14, 5, string}));
  }
}

TEST(SemanticHighlighting, MultiLineNotesSplitPerLineOrWhole) {
  // The note ends on the line of the next declaration, after a code point above U+FFFF.
  const std::string text = "//* first\n\n  \xF0\x9F\x98\x80 */ part def P;";
  const auto built = testing::build_text(text);
  const BasicDocument& document = *built.documents.front();
  struct Case {
    SemanticTokensBuildOptions options;
    std::vector<Tok> tokens;
  };
  const Case cases[] = {
      {utf8,
       {{0, 0, 9, comment},
        {1, 0, 0, comment},
        {2, 0, 9, comment},
        {2, 10, 4, keyword},
        {2, 15, 3, keyword},
        {2, 19, 1, structure}}},
      {utf16,
       {{0, 0, 9, comment},
        {1, 0, 0, comment},
        {2, 0, 7, comment},
        {2, 8, 4, keyword},
        {2, 13, 3, keyword},
        {2, 17, 1, structure}}},
      {utf32,
       {{0, 0, 9, comment},
        {1, 0, 0, comment},
        {2, 0, 6, comment},
        {2, 7, 4, keyword},
        {2, 12, 3, keyword},
        {2, 16, 1, structure}}},
      {{lsp::PositionEncodingKind::UTF8, true},
       {{0, 0, 20, comment}, {2, 10, 4, keyword}, {2, 15, 3, keyword}, {2, 19, 1, structure}}},
      {{lsp::PositionEncodingKind::UTF16, true},
       {{0, 0, 18, comment}, {2, 8, 4, keyword}, {2, 13, 3, keyword}, {2, 17, 1, structure}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(
        testing::describe(full_tokens(document, {lsp::PositionEncodingKind::UTF8, false}), text).size());
    EXPECT_EQ(positions(full_tokens(document, c.options)), c.tokens)
        << "encoding " << static_cast<int>(c.options.encoding) << " whole " << c.options.multiline_tokens;
  }
}

TEST(SemanticHighlighting, NamesOfInvocationsAndTheirArguments) {
  EXPECT_EQ(describe_text("calc def F { in x; }\nattribute y = F(x = 1);\nattribute z = g(2);"),
            (Strings{"calc:keyword", "def:keyword", "F:function+declaration", "in:keyword",
                     "x:parameter+declaration", "attribute:keyword", "y:variable+declaration+static",
                     "=:operator", "F:function", "x:parameter", "=:operator", "1:number", "attribute:keyword",
                     "z:variable+declaration+static", "=:operator", "g:function", "2:number"}));
}

TEST(SemanticHighlighting, ErrorRecoveryNodesGiveNoTokenAndKeepTheContext) {
  // The missing ";" is an empty node; the declaration after it is coloured as without the error.
  const std::string text = "part def A\npart def B;";
  const auto built = testing::build_text(text);
  const BasicDocument& document = *built.documents.front();
  ASSERT_TRUE(document.cst()->root_node().has_error());
  const auto tokens = full_tokens(document, utf8);
  for (const auto& token : tokens) EXPECT_NE(token.length, 0u);
  const Strings described = testing::describe(tokens, text);
  ASSERT_FALSE(described.empty());
  EXPECT_EQ(described.back(), "B:struct+declaration");
}

TEST(SemanticHighlighting, RangeGivesTheWholeSmallestCoveringSubtree) {
  const std::string text = "package P {\n  part def A;\n  part def B { part c; }\n}\n";
  const auto built = testing::build_text(text);
  const BasicDocument& document = *built.documents.front();
  const auto highlighter = testing::highlighter_for(document);
  SemanticTokensBuilder builder;
  // Inside "part c;": the tokens of B's whole declaration, before and after the range too.
  ASSERT_NE(::norvex::ide::build_range_semantic_tokens(builder, document, highlighter,
                                                       Range<Utf8Tag>{{2, 20}, {2, 22}}, utf8),
            nullptr);
  EXPECT_EQ(testing::describe(builder.absolute_tokens(), text),
            (Strings{"part:keyword", "c:property+declaration"}));
  ASSERT_NE(::norvex::ide::build_range_semantic_tokens(builder, document, highlighter,
                                                       Range<Utf8Tag>{{1, 2}, {2, 5}}, utf8),
            nullptr);
  EXPECT_EQ(testing::describe(builder.absolute_tokens(), text),
            (Strings{"package:keyword", "P:namespace+declaration", "part:keyword", "def:keyword",
                     "A:struct+declaration", "part:keyword", "def:keyword", "B:struct+declaration",
                     "part:keyword", "c:property+declaration"}));

  const std::uint64_t id = builder.id();
  const std::size_t count = builder.absolute_tokens().size();
  const Range<Utf8Tag> too_far{{0, std::uint64_t{1} << 32}, {0, (std::uint64_t{1} << 32) + 1}};
  EXPECT_THROW(::norvex::ide::build_range_semantic_tokens(builder, document, highlighter, too_far, utf8),
               gsl::narrowing_error);
  EXPECT_EQ(builder.id(), id);
  EXPECT_EQ(builder.absolute_tokens().size(), count);
}

TEST(SemanticHighlighting, DocumentWithoutParseDataGivesNothing) {
  const auto document =
      sysml::testing::model_document("/test/unparsed.sysml", "part def P;", DocumentTier::Project);
  SemanticTokensBuilder builder;
  builder.append({0, 0, 1, 1, {}});
  const std::uint64_t id = builder.id();
  const auto highlighter = sysml_semantic_highlighter();
  EXPECT_EQ(::norvex::ide::build_full_semantic_tokens(builder, *document, highlighter, utf8), nullptr);
  EXPECT_EQ(::norvex::ide::build_delta_semantic_tokens(builder, *document, highlighter, id, utf8), nullptr);
  EXPECT_EQ(
      ::norvex::ide::build_range_semantic_tokens(builder, *document, highlighter, Range<Utf8Tag>{}, utf8),
      nullptr);
  EXPECT_EQ(builder.id(), id);
  EXPECT_EQ(builder.absolute_tokens().size(), 1u);
  EXPECT_FALSE(builder.can_build_edits());
  sysml::testing::untie({document});
}

TEST(SemanticHighlighting, DeltaByStringIdMatchesTheLastResult) {
  const auto built = testing::build_text("part def A;\npart def B :> A;");
  const BasicDocument& document = *built.documents.front();
  const auto highlighter = testing::highlighter_for(document);
  SemanticTokensBuilder builder;
  ASSERT_NE(::norvex::ide::build_full_semantic_tokens(builder, document, highlighter, utf16), nullptr);
  std::pmr::monotonic_buffer_resource resource;
  const auto full = builder.build(&resource);
  const std::string id(*full.resultId);
  EXPECT_EQ(::norvex::ide::build_delta_semantic_tokens(builder, document, highlighter, "x" + id, utf16),
            nullptr);
  EXPECT_EQ(builder.id(), std::stoull(id));
  ASSERT_NE(
      ::norvex::ide::build_delta_semantic_tokens(builder, document, highlighter, std::string_view(id), utf16),
      nullptr);
  const auto delta = builder.build_edits(&resource);
  ASSERT_EQ(delta.index(), 1u);
  EXPECT_TRUE(std::get<1>(delta).edits.empty());
  EXPECT_EQ(builder.delta_tokens().size() * 5, full.data.size());
}

TEST(SemanticHighlighting, SegmentMissingFromTheTablesThrows) {
  auto built = testing::build_text("part def A;\npart def B :> A;");
  ParseResult& parse = *built.documents.front()->parse_result();
  ASSERT_FALSE(parse.segments.empty());
  parse.segments.front().reference = ReferenceID{static_cast<std::uint32_t>(parse.references.size() + 7)};
  SemanticTokensBuilder builder;
  EXPECT_THROW(::norvex::ide::build_full_semantic_tokens(builder, *built.documents.front(),
                                                         sysml_semantic_highlighter(), utf8),
               std::bad_optional_access);
  // The walk released the text document's lock on the way out: an edit can take it now.
  auto& text = *built.documents.front()->text_document();
  text.mutex().lock();
  text.mutex().unlock();
}

}  // namespace
}  // namespace norvex::sysml::ide

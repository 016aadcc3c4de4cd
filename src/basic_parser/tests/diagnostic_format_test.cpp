// The text of diagnostics: golden renderings of single diagnostics and of listings with related
// information, the segments derived from model nodes, and the equality of diagnostics.

#include "basic_parser/diagnostic_format.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "basic_parser/tests/walk_helpers.hpp"

namespace norvex {
namespace {

DocumentSegment segment(std::uint64_t line, std::uint64_t column, std::uint64_t end_line,
                        std::uint64_t end_column, std::uint64_t offset, std::uint64_t end) {
  return DocumentSegment{RangeUtf8{{line, column}, {end_line, end_column}}, offset, end};
}

std::string render(const DiagnosticFormatRequest& request) {
  fmt::memory_buffer out;
  format_diagnostic(out, request);
  return fmt::to_string(out);
}

DiagnosticFormatRequest request(std::string_view source, DocumentSegment where,
                                std::string_view message = "msg") {
  DiagnosticFormatRequest r;
  r.segment = where;
  r.severity = 1;
  r.code = "parsing-error";
  r.message = message;
  r.source = source;
  r.file_name = "a.sysml";
  return r;
}

struct RenderCase {
  std::string_view name;
  DiagnosticFormatRequest request;
  std::string_view expected;
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

DiagnosticFormatRequest with(DiagnosticFormatRequest r, auto&& change) {
  change(r);
  return r;
}

const std::string_view kTwoLines = "part a : T;\n\npart b : U;\n";

const RenderCase kRenders[] = {
    {"one line", request("part a : T\n", segment(0, 9, 0, 10, 9, 10)),
     "a.sysml:1:10: error (parsing-error): msg\n"
     "    1 | part a : T\n"
     "      |          ^"},
    {"no severity, no code, no file",
     with(request("", segment(0, 0, 0, 0, 0, 0)),
          [](auto& r) {
            r.severity.reset();
            r.code = "";
            r.file_name = "";
          }),
     "<source>:1:1: note: msg"},
    {"information", with(request("", {}), [](auto& r) { r.severity = 3; }),
     "a.sysml:1:1: information (parsing-error): msg"},
    {"out of range severity", with(request("", {}), [](auto& r) { r.severity = 9; }),
     "a.sysml:1:1: unknown (parsing-error): msg"},
    {"lines apart with an empty line between", request(kTwoLines, segment(0, 5, 2, 10, 5, 23)),
     "a.sysml:1:6: error (parsing-error): msg\n"
     "    1 | part a : T;\n"
     "      |      ^^^^^^\n"
     "    2 |\n"
     "    3 | part b : U;\n"
     "      | ^^^^^^^^^^"},
    {"number column of the widest line",
     request("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n", segment(8, 0, 9, 1, 16, 19)),
     "a.sysml:9:1: error (parsing-error): msg\n"
     "     9 | i\n"
     "       | ^\n"
     "    10 | j\n"
     "       | ^"},
    {"only whitespace covered", request("part   a\n", segment(0, 4, 0, 7, 4, 7)),
     "a.sysml:1:5: error (parsing-error): msg\n"
     "    1 | part   a"},
    {"empty segment inside a line", request("part a\n", segment(0, 2, 0, 2, 2, 2)),
     "a.sysml:1:3: error (parsing-error): msg\n"
     "    1 | part a"},
    {"tabs before and inside", request("\tpart\ta;\n", segment(0, 1, 0, 8, 1, 8)),
     "a.sysml:1:2: error (parsing-error): msg\n"
     "    1 | \tpart\ta;\n"
     "      | \t^^^^^^^^^^"},
    {"trailing whitespace is not underlined", request("\tpart\ta;\n", segment(0, 1, 0, 6, 1, 6)),
     "a.sysml:1:2: error (parsing-error): msg\n"
     "    1 | \tpart\ta;\n"
     "      | \t^^^^"},
    {"wide characters before", request("x = \xE4\xB8\x80\xE4\xB8\x80 + y;\n", segment(0, 10, 0, 14, 10, 14)),
     "a.sysml:1:11: error (parsing-error): msg\n"
     "    1 | x = \xE4\xB8\x80\xE4\xB8\x80 + y;\n"
     "      |          ^^^"},
    {"wide characters underlined",
     request("x = \xE4\xB8\x80\xE4\xB8\x80 + y;\n", segment(0, 4, 0, 10, 4, 10)),
     "a.sysml:1:5: error (parsing-error): msg\n"
     "    1 | x = \xE4\xB8\x80\xE4\xB8\x80 + y;\n"
     "      |     ^^^^"},
    {"reversed segment", request("part a : T\n", segment(0, 10, 0, 9, 10, 9)),
     "a.sysml:1:10: error (parsing-error): msg\n"
     "    1 | part a : T\n"
     "      |          ^"},
    {"segment at the end of the text", request("part a", segment(0, 6, 0, 6, 6, 6)),
     "a.sysml:1:7: error (parsing-error): msg (no source underlining available since segment is out of "
     "bounds)"},
    {"segment beyond the text", request("part a", segment(0, 2, 0, 9, 2, 9)),
     "a.sysml:1:3: error (parsing-error): msg (no source underlining available since segment is out of "
     "bounds)"},
    {"CR LF breaks", request("part a\r\npart b\r\n", segment(0, 5, 1, 6, 5, 14)),
     "a.sysml:1:6: error (parsing-error): msg\n"
     "    1 | part a\n"
     "      |      ^\n"
     "    2 | part b\n"
     "      | ^^^^^^"},
    {"colours", with(request("part a\n", segment(0, 5, 0, 6, 5, 6)), [](auto& r) { r.colours = true; }),
     "a.sysml:1:6: \033[38;2;220;80;80merror\033[0m (parsing-error): msg\n"
     "    1 | part a\n"
     "      |      \033[38;2;220;80;80m^\033[0m"},
    {"warning colour, other underline",
     with(request("part a\n", segment(0, 0, 0, 4, 0, 4)),
          [](auto& r) {
            r.colours = true;
            r.severity = 2;
            r.underline = '~';
          }),
     "a.sysml:1:1: \033[38;2;204;204;57mwarning\033[0m (parsing-error): msg\n"
     "    1 | part a\n"
     "      | \033[38;2;204;204;57m~~~~\033[0m"},
    {"an entry of the tree in ASCII",
     with(request("part a\n", segment(0, 5, 0, 6, 5, 6)),
          [](auto& r) {
            r.severity.reset();
            r.code = "";
            r.indent = 2;
            r.draw_tree = TreeDrawing::Ascii;
            r.mask = 0b111;
          }),
     "|   +-- a.sysml:1:6: note: msg\n"
     "|   |   |   1 | part a\n"
     "|   |   |     |      ^"},
    {"the last entry in Unicode",
     with(request("", {}),
          [](auto& r) {
            r.indent = 1;
            r.draw_tree = TreeDrawing::Unicode;
          }),
     "\u2514\u2500\u2500 a.sysml:1:1: error (parsing-error): msg"},
    {"no glyphs",
     with(request("", {}),
          [](auto& r) {
            r.indent = 1;
            r.mask = 1;
          }),
     "    a.sysml:1:1: error (parsing-error): msg"},
};

class DiagnosticRendering : public ::testing::TestWithParam<RenderCase> {};

TEST_P(DiagnosticRendering, MatchesTheGoldenText) {
  EXPECT_EQ(render(GetParam().request), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DiagnosticRendering, ::testing::ValuesIn(kRenders));

TEST(DiagnosticRenderingLimits, AnIndentBeyondTheTreeIsRefused) {
  auto r = request("", {});
  r.indent = 33;
  try {
    (void)render(r);
    FAIL() << "no exception";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "invalid bitset position");
  }
  r.indent = 32;
  EXPECT_NO_THROW((void)render(r));
}

Diagnostic diagnostic(DocumentSegment where, std::string message,
                      std::vector<DiagnosticRelatedInformation> related = {}) {
  Diagnostic d;
  d.segment = where;
  d.code = DiagnosticCode(std::string_view("parsing-error"));
  d.message = std::move(message);
  d.related_information = std::move(related);
  return d;
}

DiagnosticRelatedInformation related(std::string_view url, std::uint8_t depth, std::string message) {
  return DiagnosticRelatedInformation{boost::urls::url(url), segment(0, 0, 0, 4, 0, 4), std::move(message),
                                      depth};
}

TEST(DiagnosticListing, AnEmptyListIsEmpty) {
  const DiagnosticContext context{"a.sysml", "part a;", nullptr, nullptr};
  EXPECT_EQ(format_diagnostics({}, context, DiagnosticFormatOptions{}), "");
}

TEST(DiagnosticListing, RelatedEntriesFormATree) {
  const std::string source = "part a;\n";
  const std::vector<Diagnostic> diagnostics{
      diagnostic(segment(0, 5, 0, 6, 5, 6), "first",
                 {related("file:///w/b%20c.sysml", 0, "one"), related("file:///w/d.sysml", 1, "one.one"),
                  related("file:///w/e.sysml", 1, "one.two"), related("file:///w/f.sysml", 0, "two")}),
      diagnostic(segment(0, 0, 0, 4, 0, 4), "second"),
  };
  const DiagnosticContext context{"a.sysml", source, nullptr, nullptr};
  const DiagnosticFormatOptions options{0, 4, '^', false, TreeDrawing::Ascii};
  EXPECT_EQ(format_diagnostics(diagnostics, context, options),
            "a.sysml:1:6: error (parsing-error): first\n"
            "|   1 | part a;\n"
            "|     |      ^\n"
            "+-- /w/b c.sysml:1:1: note: one\n"
            "|   +-- /w/d.sysml:1:1: note: one.one\n"
            "|   \\-- /w/e.sysml:1:1: note: one.two\n"
            "\\-- /w/f.sysml:1:1: note: two\n"
            "a.sysml:1:1: error (parsing-error): second\n"
            "    1 | part a;\n"
            "      | ^^^^\n");
}

TEST(DiagnosticListing, TheHookGivesRelatedEntriesTheirSource) {
  const std::vector<Diagnostic> diagnostics{
      diagnostic(segment(0, 0, 0, 4, 0, 4), "d", {related("file:///w/b.sysml", 0, "r")})};
  const auto show = [](const void* context, const DiagnosticRelatedInformation& entry,
                       RelatedPrinter printer) {
    auto* calls = static_cast<std::vector<std::string>*>(const_cast<void*>(context));
    calls->push_back(entry.message);
    printer("item b;");
    printer("ignored: an entry is printed once");
  };
  std::vector<std::string> calls;
  const DiagnosticContext context{"a.sysml", "part a;", show, &calls};
  EXPECT_EQ(format_diagnostics(diagnostics, context, DiagnosticFormatOptions{}),
            "a.sysml:1:1: error (parsing-error): d\n"
            "    1 | part a;\n"
            "      | ^^^^\n"
            "    /w/b.sysml:1:1: note: r\n"
            "        1 | item b;\n"
            "          | ^^^^\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"r"}));

  const auto silent = [](const void*, const DiagnosticRelatedInformation&, RelatedPrinter) {};
  const DiagnosticContext quiet{"a.sysml", "", silent, nullptr};
  EXPECT_EQ(format_diagnostics(diagnostics, quiet, DiagnosticFormatOptions{}),
            "a.sysml:1:1: error (parsing-error): d\n"
            "    /w/b.sysml:1:1: note: r\n");
}

TEST(DiagnosticListing, NestingBeyondTheTreeIsRefused) {
  const std::vector<Diagnostic> diagnostics{diagnostic(
      {}, "d", {related("file:///w/b.sysml", 30, "deep"), related("file:///w/c.sysml", 31, "deeper")})};
  const DiagnosticContext context{"a.sysml", "", nullptr, nullptr};
  EXPECT_THROW((void)format_diagnostics(diagnostics, context, DiagnosticFormatOptions{}), std::out_of_range);
}

TEST(DiagnosticListing, PrintsToAStream) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  const std::vector<Diagnostic> diagnostics{diagnostic({}, "d")};
  print_diagnostics(stream, diagnostics, DiagnosticContext{"a.sysml", "", nullptr, nullptr},
                    DiagnosticFormatOptions{});
  DiagnosticArgs args{segment(0, 0, 0, 1, 0, 1), DiagnosticCode(std::string_view("x-code")),
                      DiagnosticSeverity::hint};
  print_diagnostic(DiagnosticPrinter{stream, DiagnosticFormatOptions{}},
                   DiagnosticContext{"b.sysml", "ab", nullptr, nullptr}, args, "{} and {}",
                   fmt::make_format_args(1, "two"));
  std::rewind(stream);
  char buffer[512] = {};
  const std::size_t read = std::fread(buffer, 1, sizeof buffer - 1, stream);
  std::fclose(stream);
  EXPECT_EQ(std::string_view(buffer, read),
            "a.sysml:1:1: error (parsing-error): d\n"
            "b.sysml:1:1: hint (x-code): 1 and two\n"
            "    1 | ab\n"
            "      | ^\n");
}

TEST(DiagnosticListing, ADocumentGivesItsTextAndPath) {
  const auto document = testing::make_walk_document("part a;\n", "sysml", "file:///w/my%20model.sysml");
  const std::vector<Diagnostic> diagnostics{diagnostic(segment(0, 5, 0, 6, 5, 6), "d")};
  EXPECT_EQ(format_diagnostics(*document, diagnostics, DiagnosticFormatOptions{}),
            "/w/my model.sysml:1:6: error (parsing-error): d\n"
            "    1 | part a;\n"
            "      |      ^\n");
}

TEST(Diagnostics, ConversionFormatsTheMessageAndTakesTheRestOver) {
  DiagnosticArgs args{segment(0, 1, 0, 2, 1, 2),
                      DiagnosticCode(StringID("interned-code")),
                      DiagnosticSeverity::warning,
                      unnecessary_tag,
                      StringID("https://example.invalid/code"),
                      StringID("norvex"),
                      {related("file:///w/b.sysml", 0, "r")},
                      [] { return boost::json::value(7); }};
  const Diagnostic d = args.to_diagnostic("{} of {}", fmt::make_format_args(1, 2));
  EXPECT_EQ(d.message, "1 of 2");
  EXPECT_EQ(code_text(*d.code), "interned-code");
  EXPECT_EQ(d.severity, DiagnosticSeverity::warning);
  EXPECT_EQ(d.tags, unnecessary_tag);
  EXPECT_EQ(d.code_description->href, StringID("https://example.invalid/code"));
  EXPECT_EQ(d.source, StringID("norvex"));
  ASSERT_EQ(d.related_information.size(), 1u);
  EXPECT_TRUE(args.related_information.empty());
  ASSERT_TRUE(d.data);
  EXPECT_EQ(d.data(), boost::json::value(7));
  EXPECT_FALSE(args.data);
}

TEST(Diagnostics, EqualityComparesWhatTheDiagnosticSays) {
  const Diagnostic base = diagnostic(segment(0, 1, 0, 2, 1, 2), "m", {related("file:///w/b.sysml", 0, "r")});
  Diagnostic same = base;
  same.data = [] { return boost::json::value(1); };
  EXPECT_EQ(base, same);
  const auto differs = [&](auto&& change) {
    Diagnostic other = base;
    change(other);
    return !(other == base);
  };
  EXPECT_TRUE(differs([](Diagnostic& d) { d.message = "n"; }));
  EXPECT_TRUE(differs([](Diagnostic& d) { d.segment.end = 3; }));
  EXPECT_TRUE(differs([](Diagnostic& d) { d.severity = DiagnosticSeverity::hint; }));
  EXPECT_TRUE(differs([](Diagnostic& d) { d.tags = deprecated_tag; }));
  // Codes compare by text, whatever their storage; no code equals only no code.
  EXPECT_FALSE(differs([](Diagnostic& d) { d.code = DiagnosticCode(StringID("parsing-error")); }));
  EXPECT_TRUE(differs([](Diagnostic& d) { d.code = DiagnosticCode(StringID("other-error")); }));
  EXPECT_TRUE(differs([](Diagnostic& d) { d.code = DiagnosticCode(std::string_view("other-error")); }));
  EXPECT_TRUE(differs([](Diagnostic& d) { d.code.reset(); }));
  EXPECT_TRUE(differs([](Diagnostic& d) { d.source = StringID("x"); }));
  EXPECT_TRUE(differs([](Diagnostic& d) { d.code_description = CodeDescription{StringID("x")}; }));
  EXPECT_TRUE(differs([](Diagnostic& d) { d.related_information[0].message = "s"; }));
  EXPECT_TRUE(differs([](Diagnostic& d) { d.related_information[0].depth = 1; }));
  EXPECT_TRUE(differs([](Diagnostic& d) { d.related_information[0].mutual = true; }));
  EXPECT_TRUE(
      differs([](Diagnostic& d) { d.related_information[0].uri = boost::urls::url("file:///w/c.sysml"); }));
  Diagnostic interned = base;
  interned.code = DiagnosticCode(StringID("parsing-error"));
  Diagnostic interned_again = base;
  interned_again.code = DiagnosticCode(StringID("parsing-error"));
  EXPECT_EQ(interned, interned_again);
}

TEST(DocumentSegments, FromSyntaxAndModelNodes) {
  SourceFileBuilder builder(testing::sysml_data());
  const auto document = testing::make_walk_document("part def A {\n  part a : T, U;\n}");
  walk(builder, document);
  const BasicAstNode* usage = nullptr;
  for (const auto& node : document->nodes()) {
    if (node.cst_node() && node.cst_node()->type() == "PartUsage") usage = &node;
  }
  ASSERT_NE(usage, nullptr);
  EXPECT_EQ(DocumentSegment::from_node(*usage), segment(1, 2, 1, 16, 15, 29));
  EXPECT_EQ(DocumentSegment::from_node_field(*usage, "declaredName", 0), segment(1, 7, 1, 8, 20, 21));
  // Fewer matches than the index: the last match; no match: the node itself.
  EXPECT_EQ(DocumentSegment::from_node_field(*usage, "declaredName", 1), segment(1, 7, 1, 8, 20, 21));
  EXPECT_EQ(DocumentSegment::from_node_field(*usage, "heritage", 1), segment(1, 14, 1, 15, 27, 28));
  EXPECT_EQ(DocumentSegment::from_node_field(*usage, "nothing", 0), DocumentSegment::from_node(*usage));
  EXPECT_EQ(DocumentSegment::from_node_symbol(*usage, "FeatureTyping", 0), segment(1, 11, 1, 12, 24, 25));
  EXPECT_EQ(DocumentSegment::from_node_symbol(*usage, "NAME", 0), segment(1, 7, 1, 8, 20, 21));
  const CstNode cst = *usage->cst_node();
  EXPECT_EQ(DocumentSegment::from_cst_start(cst), segment(1, 2, 1, 2, 15, 15));
  EXPECT_EQ(DocumentSegment::from_cst_end(cst), segment(1, 16, 1, 16, 29, 29));

  // A node without syntax takes the nearest ancestor's; without any, the all-zero segment.
  testing::PlainNode& child = document->make(1, const_cast<BasicAstNode*>(usage));
  EXPECT_EQ(DocumentSegment::from_node(child), DocumentSegment::from_node(*usage));
  EXPECT_EQ(DocumentSegment::from_node_field(child, "declaredName", 0), DocumentSegment::from_node(*usage));
  testing::PlainNode& orphan = document->make(1, nullptr);
  EXPECT_EQ(DocumentSegment::from_node(orphan), DocumentSegment{});
  EXPECT_EQ(resolve_segment(NodeFieldSegmentSource{usage, "declaredName", 0}), segment(1, 7, 1, 8, 20, 21));
  EXPECT_EQ(resolve_segment(NodeSegmentSource{nullptr}), DocumentSegment{});
  EXPECT_EQ(fmt::format("{}", segment(1, 2, 3, 4, 5, 6)),
            "{ .range = { .start = { .line = 1, .character = 2, }, .end = { .line = 3, .character = 4, }, }, "
            ".offset = 5, .end = 6, }");
}

}  // namespace
}  // namespace norvex

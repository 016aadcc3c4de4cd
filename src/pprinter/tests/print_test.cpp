#include "pprinter/print.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory_resource>
#include <new>
#include <stdexcept>
#include <string>
#include <variant>

#include "pprinter/tests/support.hpp"

namespace norvex::pprinter {
namespace {

using testing::Builder;
using testing::print_to_string;
using testing::width;

PrinterConfig with(PrinterConfig config, const std::function<void(PrinterConfig&)>& change) {
  change(config);
  return config;
}

struct LayoutCase {
  const char* name;
  std::function<CommandRef<>(Builder&)> build;
  PrinterConfig config;
  std::string expected;
  PrintStart start = {};
};

void PrintTo(const LayoutCase& layout_case, std::ostream* os) { *os << layout_case.name; }

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PrintsTheExpectedText) {
  const LayoutCase& layout_case = GetParam();
  Builder b;
  const CommandRef<> root = layout_case.build(b);
  EXPECT_EQ(print_to_string(root, layout_case.config, layout_case.start), layout_case.expected);
}

const LayoutCase layout_cases[] = {
    // Groups and the fit test.
    {"GroupThatFitsIsFlat",
     [](Builder& b) {
       return b.group({b.t("aaaa"), b.doc.line(), b.t("bbbb")});
     },
     width(10), "aaaa bbbb"},
    {"GroupOneColumnTooLongBreaks",
     [](Builder& b) {
       return b.group({b.t("aaaaa"), b.doc.line(), b.t("bbbbb")});
     },
     width(10), "aaaaa\nbbbbb"},
    {"TextEndingAtTheLastColumnFits",
     [](Builder& b) {
       return b.group({b.t("aaaa"), b.doc.line(), b.t("bbbb")});
     },
     width(9), "aaaa bbbb"},
    {"SoftlineIsNothingFlatAndABreakBroken",
     [](Builder& b) {
       return b.cat({b.group({b.t("a"), b.doc.softline(), b.t("b")}), b.doc.hardline(),
                     b.group({b.t("ccc"), b.doc.softline(), b.t("ddd")})});
     },
     width(5), "ab\nccc\nddd"},
    {"TextAfterTheGroupOnTheSameLineCounts",
     [](Builder& b) {
       return b.cat({b.group({b.t("aaa"), b.doc.line(), b.t("bbb")}), b.t("cccc")});
     },
     width(10), "aaa\nbbbcccc"},
    {"TextAfterTheNextBreakDoesNotCount",
     [](Builder& b) {
       return b.cat({b.group({b.t("aaa"), b.doc.line(), b.t("bbb")}), b.doc.hardline(), b.t("cccccccccc")});
     },
     width(7), "aaa bbb\ncccccccccc"},
    {"WideTextCountsDisplayColumns",
     [](Builder& b) {
       return b.group({b.t("\xe4\xbd\xa0\xe5\xa5\xbd"), b.doc.line(), b.t("ab")});
     },
     width(7), "\xe4\xbd\xa0\xe5\xa5\xbd ab"},
    {"GroupInsideAFlatGroupStaysFlat",
     [](Builder& b) {
       return b.group({b.t("a"), b.doc.line(), b.group({b.t("b"), b.doc.line(), b.t("c")})});
     },
     width(10), "a b c"},
    {"GroupFollowsTheBreakOfItsBreakWithGroup",
     [](Builder& b) {
       return b.cat({b.group({b.t("a"), b.doc.line(), b.t("b")}, {.id = StringID("g"), .should_break = true}),
                     b.group({b.t("c"), b.doc.line(),
                              b.group({b.t("d"), b.doc.line(), b.t("e")}, {.break_with = StringID("g")})})});
     },
     width(100), "a\nbc d\ne"},
    {"BreakWithAFlatGroupLeavesTheLayoutFree",
     [](Builder& b) {
       return b.cat({b.group({b.t("a"), b.doc.line(), b.t("b")}, {.id = StringID("g")}), b.doc.hardline(),
                     b.group({b.t("c"), b.doc.line(), b.t("d")}, {.break_with = StringID("g")})});
     },
     width(100), "a b\nc d"},
    {"HardLineInAFlatGroupMakesTheNextGroupRemeasure",
     [](Builder& b) {
       return b.group({b.t("a"), b.doc.hardline_without_break_parent(), b.t("b"),
                       b.group({b.t("cccc"), b.doc.line(), b.t("dddd")})});
     },
     width(8), "a\nbcccc\ndddd"},
    {"FirstGroupOfAnIdDecides",
     [](Builder& b) {
       const StringID id("same");
       return b.cat({b.group({b.t("a"), b.doc.line(), b.t("b")}, {.id = id, .should_break = true}),
                     b.doc.hardline(), b.group({b.t("c"), b.doc.line(), b.t("d")}, {.id = id}),
                     b.doc.hardline(), b.doc.if_break(b.t("broken"), b.t("flat"), id)});
     },
     width(100), "a\nb\nc d\nbroken"},
    {"IfBreakFollowsItsNamedGroup",
     [](Builder& b) {
       const StringID id("named");
       return b.cat({b.group({b.t("aaaa"), b.doc.line(), b.t("bbbb")}, {.id = id}), b.doc.hardline(),
                     b.group({b.doc.if_break(b.t("B"), b.t("F"), id)})});
     },
     width(5), "aaaa\nbbbb\nB"},
    {"IfBreakOfAGroupNotLaidOutYetFollowsItsItem",
     [](Builder& b) {
       const StringID id("later");
       return b.cat({b.doc.if_break(b.t("B"), b.t("F"), id),
                     b.group({b.doc.if_break(b.t("B"), b.t("F"), id)}), b.group({b.t("x")}, {.id = id})});
     },
     width(100), "BFx"},
    {"IfBreakOfAnUnlaidGroupIsMeasuredWithItsFlatContents",
     [](Builder& b) {
       // The fit test of the first group measures the if-break that follows it by its flat
       // contents; laid out in break mode, it then prints its break contents.
       const StringID id("unlaid");
       return b.cat({b.group({b.t("aaa"), b.doc.line(), b.t("bb")}),
                     b.doc.if_break(b.t("BBBBBBBB"), b.t("F"), id), b.group({b.t("x")}, {.id = id})});
     },
     width(8), "aaa bbBBBBBBBBx"},
    {"IndentIfBreakIndentsWhenItsGroupBroke",
     [](Builder& b) {
       const StringID id("g");
       return b.cat({b.group({b.t("aaa"), b.doc.line(), b.t("bbb")}, {.id = id}),
                     b.doc.indent_if_break(b.cat({b.doc.hardline(), b.t("c")}), id),
                     b.doc.indent_if_break(b.cat({b.doc.hardline(), b.t("d")}), id, true)});
     },
     width(4), "aaa\nbbb\n    c\nd"},
    {"NegatedIndentIfBreakIndentsWhenItsGroupIsFlat",
     [](Builder& b) {
       const StringID id("g");
       return b.cat({b.group({b.t("a"), b.doc.line(), b.t("b")}, {.id = id}),
                     b.doc.indent_if_break(b.cat({b.doc.hardline(), b.t("c")}), id, true)});
     },
     width(10), "a b\n    c"},
    {"ConditionalGroupTakesTheFirstStateThatFits",
     [](Builder& b) {
       return b.doc.conditional_group({b.t("xxxxxxxxxx"), b.t("yyyyyyy"), b.t("zz")});
     },
     width(5), "zz"},
    {"ConditionalGroupBreaksItsLastStateWhenNoneFits",
     [](Builder& b) {
       return b.doc.conditional_group({b.t("xxxxxxxxxx"), b.cat({b.t("yyy"), b.doc.line(), b.t("zzz")})});
     },
     width(5), "yyy\nzzz"},
    {"ConditionalGroupThatMustBreakTakesItsLastState",
     [](Builder& b) {
       return b.doc.conditional_group({b.t("a"), b.cat({b.t("b"), b.doc.line(), b.t("c")})},
                                      {.should_break = true});
     },
     width(100), "b\nc"},
    {"LabelIsTransparent", [](Builder& b) { return b.doc.label(StringID("tag"), b.t("abc")); }, width(10),
     "abc"},

    // Forced breaks and their propagation.
    {"BreakParentBreaksItsGroup",
     [](Builder& b) {
       return b.group({b.t("a"), b.doc.line(), b.t("b"), b.doc.break_parent()});
     },
     width(100), "a\nb"},
    {"HardLineBreaksTheGroupsAroundIt",
     [](Builder& b) {
       return b.group(
           {b.t("a"), b.doc.line(), b.group({b.t("b"), b.doc.line(), b.t("c"), b.doc.hardline(), b.t("d")})});
     },
     width(100), "a\nb\nc\nd"},
    {"HardLineWithoutBreakParentLeavesGroupsFree",
     [](Builder& b) {
       return b.group({b.t("a"), b.doc.line(), b.t("b"), b.doc.hardline_without_break_parent(), b.t("c")});
     },
     width(100), "a b\nc"},
    {"BreakParentOutsideEveryGroupChangesNothing",
     [](Builder& b) {
       return b.cat({b.doc.break_parent(), b.group({b.t("a"), b.doc.line(), b.t("b")})});
     },
     width(100), "a b"},
    {"GroupWithExpandedStatesIsNeverMarked",
     [](Builder& b) {
       return b.doc.conditional_group(
           {b.cat({b.t("a"), b.doc.line(), b.t("b"), b.doc.break_parent()}), b.t("z")});
     },
     width(100), "a b"},

    // Indentation.
    {"IndentAppliesAfterLineBreaks",
     [](Builder& b) {
       return b.cat({b.t("a"), b.doc.indent(b.cat({b.doc.hardline(), b.t("b")}))});
     },
     width(100), "a\n    b"},
    {"IndentWithTabs",
     [](Builder& b) {
       return b.doc.indent(
           b.cat({b.t("a"), b.doc.hardline(), b.t("b"), b.doc.indent(b.cat({b.doc.hardline(), b.t("c")}))}));
     },
     with(width(100), [](PrinterConfig& c) { c.use_spaces = false; }), "a\n\tb\n\t\tc"},
    {"DedentTakesBackOneLevel",
     [](Builder& b) {
       return b.doc.indent(b.doc.indent(
           b.cat({b.doc.hardline(), b.t("a"), b.doc.dedent(b.cat({b.doc.hardline(), b.t("b")}))})));
     },
     width(100), "\n        a\n    b"},
    {"DedentAtTheRootChangesNothing",
     [](Builder& b) {
       return b.cat({b.t("a"), b.doc.dedent(b.cat({b.doc.hardline(), b.t("b")}))});
     },
     width(100), "a\nb"},
    {"DedentOfTheStartIndentationKeepsItsColumns",
     [](Builder& b) {
       return b.cat({b.t("a"), b.doc.dedent(b.cat({b.doc.hardline(), b.t("b")}))});
     },
     width(100), "a\n    b", PrintStart{0, 1}},
    {"AlignBySpacesAndTabs",
     [](Builder& b) {
       return b.cat({b.doc.align(Spaces{2}, b.cat({b.t("a"), b.doc.hardline(), b.t("b")})), b.doc.hardline(),
                     b.doc.align(Tabs{1}, b.cat({b.t("c"), b.doc.hardline(), b.t("d")}))});
     },
     width(100), "a\n  b\nc\n    d"},
    {"AlignByATextPrefix",
     [](Builder& b) {
       return b.doc.align(b.doc.static_text("> "), b.cat({b.t("a"), b.doc.hardline(), b.t("b")}));
     },
     width(100), "a\n> b"},
    {"AlignByZeroKeepsTheIndentation",
     [](Builder& b) {
       return b.doc.indent(b.doc.align(Spaces{0}, b.cat({b.doc.hardline(), b.t("a")})));
     },
     width(100), "\n    a"},
    {"NegativeAlignTakesBackOneStep",
     [](Builder& b) {
       return b.doc.indent(
           b.doc.align(Spaces{3}, b.cat({b.doc.hardline(), b.t("a"),
                                         b.doc.align(Spaces{-7}, b.cat({b.doc.hardline(), b.t("b")}))})));
     },
     width(100), "\n       a\n    b"},
    {"DedentToRootReturnsToNoIndentation",
     [](Builder& b) {
       return b.doc.indent(
           b.cat({b.doc.hardline(), b.t("a"), b.doc.dedent_to_root(b.cat({b.doc.hardline(), b.t("b")}))}));
     },
     width(100), "\n    a\nb"},
    {"DedentToRootReturnsToTheMarkedRoot",
     [](Builder& b) {
       return b.doc.indent(b.doc.mark_as_root(b.doc.indent(
           b.cat({b.doc.hardline(), b.t("a"), b.doc.dedent_to_root(b.cat({b.doc.hardline(), b.t("b")}))}))));
     },
     width(100), "\n        a\n    b"},
    {"IndentToColumnCountsFromTheRoot",
     [](Builder& b) {
       return b.doc.indent(b.cat(
           {b.doc.hardline(), b.t("a"), b.doc.indent_to_column(b.cat({b.doc.hardline(), b.t("b")}), 6, 4)}));
     },
     width(100), "\n    a\n      b"},
    {"LiteralLineReturnsToTheMarkedRoot",
     [](Builder& b) {
       return b.doc.indent(b.cat({b.doc.hardline(), b.t("a"),
                                  b.doc.mark_as_root(b.doc.indent(
                                      b.cat({b.doc.hardline(), b.t("b"), b.doc.literalline(), b.t("c")})))}));
     },
     width(100), "\n    a\n        b\n    c"},
    {"LiteralLineWithoutARootStartsAtColumnZero",
     [](Builder& b) {
       return b.doc.indent(b.cat({b.doc.hardline(), b.t("a"), b.doc.literalline(), b.t("b")}));
     },
     width(100), "\n    a\nb"},
    {"StartLevelsIndentLinesAfterTheFirst",
     [](Builder& b) {
       return b.cat({b.t("a"), b.doc.hardline(), b.t("b")});
     },
     width(100), "a\n        b", PrintStart{0, 2}},
    {"StartLevelsWithTabs",
     [](Builder& b) {
       return b.cat({b.t("a"), b.doc.hardline(), b.t("b")});
     },
     with(width(100), [](PrinterConfig& c) { c.use_spaces = false; }), "a\n\t\tb", PrintStart{0, 2}},
    {"StartColumnCountsAgainstTheWidth",
     [](Builder& b) {
       return b.group({b.t("aaa"), b.doc.line(), b.t("bbb")});
     },
     width(10), "aaa\nbbb", PrintStart{4, 0}},

    // Trimming.
    {"BlanksBeforeALineBreakAreTrimmedAcrossPieces",
     [](Builder& b) {
       return b.cat({b.t("a"), b.doc.space(), b.doc.tab(), b.t(" "), b.doc.hardline(), b.t("b")});
     },
     width(100), "a\nb"},
    {"TextEndingInBlanksLosesThem",
     [](Builder& b) {
       return b.cat({b.t("x \t "), b.doc.hardline(), b.t("y")});
     },
     width(100), "x\ny"},
    {"BlanksBeforeALiteralLineStay",
     [](Builder& b) {
       return b.cat({b.t("a "), b.doc.literalline(), b.t("b")});
     },
     width(100), "a \nb"},
    {"TrimCommandRemovesBlanksAlreadyWritten",
     [](Builder& b) {
       return b.cat({b.t("a   "), b.doc.trim(), b.t("b")});
     },
     width(100), "ab"},
    {"TrimGivesTheColumnsBack",
     [](Builder& b) {
       return b.cat({b.t("aaa      "), b.doc.trim(), b.group({b.t("b"), b.doc.line(), b.t("c")})});
     },
     width(7), "aaab c"},

    // Line suffixes.
    {"LineSuffixComesOutBeforeTheNextBreak",
     [](Builder& b) {
       return b.cat({b.t("a"), b.doc.line_suffix(b.t(" // c")), b.t(" b"), b.doc.hardline(), b.t("d")});
     },
     width(100), "a b // c\nd"},
    {"LineSuffixesKeepTheirOrderAndIndentation",
     [](Builder& b) {
       return b.cat({b.doc.indent(b.cat(
                         {b.t("x"), b.doc.line_suffix(b.t("1")),
                          b.doc.line_suffix(b.cat({b.doc.hardline_without_break_parent(), b.t("2")}))})),
                     b.doc.hardline(), b.t("y")});
     },
     width(100), "x1\n    2\ny"},
    {"PendingLineSuffixesPrintAtTheEndWithoutABreak",
     [](Builder& b) {
       return b.cat({b.t("a"), b.doc.line_suffix(b.t("1")), b.doc.line_suffix(b.t("2"))});
     },
     width(100), "a12"},
    {"LineSuffixBoundaryForcesABreak",
     [](Builder& b) {
       return b.cat({b.t("a"), b.doc.line_suffix(b.t("!")), b.doc.line_suffix_boundary(), b.t("b")});
     },
     width(100), "a!\nb"},
    {"LineSuffixBoundaryWithoutSuffixesDoesNothing",
     [](Builder& b) {
       return b.cat({b.t("a"), b.doc.line_suffix_boundary(), b.t("b")});
     },
     width(100), "ab"},
    {"SuffixAndBoundaryInAGroupMakeItBreak",
     [](Builder& b) {
       return b.group(
           {b.t("a"), b.doc.line_suffix(b.t("x")), b.doc.line_suffix_boundary(), b.doc.line(), b.t("b")});
     },
     width(100), "ax\n\nb"},

    // Fills.
    {"FillBreaksOnlyWhereTheNextContentDoesNotFit",
     [](Builder& b) {
       return b.doc.fill({b.t("a"), b.doc.line(), b.t("b"), b.doc.line(), b.t("c")});
     },
     width(3), "a b\nc"},
    {"FillWithATooWideFirstContentBreaksAfterIt",
     [](Builder& b) {
       return b.doc.fill({b.t("aaaa"), b.doc.line(), b.t("b")});
     },
     width(3), "aaaa\nb"},
    {"FillOfManyItemsWraps",
     [](Builder& b) {
       std::vector<CommandRef<>> items;
       for (int i = 0; i < 9; ++i) {
         if (i != 0) {
           items.push_back(b.doc.line());
         }
         items.push_back(b.t(std::string(1, static_cast<char>('a' + i))));
       }
       return b.doc.indent(b.doc.fill(items));
     },
     width(9), "a b c d e\n    f g h\n    i"},
    {"FillContentThatMustBreakIsLaidOutBroken",
     [](Builder& b) {
       return b.doc.fill(
           {b.group({b.t("a"), b.doc.line(), b.t("b")}, {.should_break = true}), b.doc.line(), b.t("c")});
     },
     width(100), "a\nb\nc"},
    {"FillOfOneContent", [](Builder& b) { return b.doc.fill({b.t("a")}); }, width(100), "a"},
    {"EmptyFillPrintsNothing",
     [](Builder& b) { return b.doc.fill(b.doc.concat(std::vector<CommandRef<>>{})); }, width(100), ""},

    // Line ends and the final newline.
    {"CrlfEndsEveryLine",
     [](Builder& b) {
       return b.cat({b.t("a"), b.doc.hardline(), b.t("b")});
     },
     with(width(100), [](PrinterConfig& c) { c.line_end = LineEnd::CRLF; }), "a\r\nb"},
    {"FinalNewlineIsAdded", [](Builder& b) { return b.t("abc"); }, PrinterConfig{}, "abc\n"},
    {"FinalNewlineIsNotRepeated",
     [](Builder& b) {
       return b.cat({b.t("abc"), b.doc.lf()});
     },
     PrinterConfig{}, "abc\n"},
    {"EmptyOutputGetsNoFinalNewline", [](Builder& b) { return b.doc.empty_span(); }, PrinterConfig{}, ""},
    {"EmptyTextsAreSkippedBeforeTheFinalNewline",
     [](Builder& b) {
       return b.cat({b.t("abc"), b.doc.lf(), b.doc.empty(), b.doc.cursor()});
     },
     PrinterConfig{}, "abc\n"},
    {"CrlfFinalNewlineAfterALineFeed",
     [](Builder& b) {
       return b.cat({b.t("abc"), b.doc.lf()});
     },
     with(PrinterConfig{}, [](PrinterConfig& c) { c.line_end = LineEnd::CRLF; }), "abc\n\r\n"},
    {"CrlfSplitOverTwoPiecesIsNotRecognised",
     [](Builder& b) {
       return b.cat({b.t("abc"), b.doc.character('\r'), b.doc.lf()});
     },
     with(PrinterConfig{}, [](PrinterConfig& c) { c.line_end = LineEnd::CRLF; }), "abc\r\n\r\n"},
    {"AnyOtherLineEndValueIsCrlf", [](Builder& b) { return b.t("abc"); },
     with(PrinterConfig{}, [](PrinterConfig& c) { c.line_end = static_cast<LineEnd>(7); }), "abc\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Printer, Layout, ::testing::ValuesIn(layout_cases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(Printer, CursorMarkersStayBehindTrimmedText) {
  Builder b;
  const CommandRef<> root = b.cat({b.t("a "), b.doc.cursor(), b.t(" "), b.doc.trim(), b.t("b")});
  Printer printer;
  const PrintResult result = printer.print(root, width(100));
  ASSERT_EQ(result.pieces().size(), 3u);
  EXPECT_EQ(command_text(*result.pieces()[0]), "a");
  EXPECT_TRUE(holds<CursorCmd>(*result.pieces()[1]));
  EXPECT_EQ(command_text(*result.pieces()[2]), "b");
}

TEST(Printer, CursorAfterTheLineEndStaysLast) {
  Builder b;
  Printer printer;
  const PrintResult result = printer.print(b.cat({b.t("abc"), b.doc.lf(), b.doc.cursor()}), PrinterConfig{});
  ASSERT_EQ(result.pieces().size(), 3u);
  EXPECT_TRUE(holds<CursorCmd>(*result.pieces().back()));
  EXPECT_EQ(result.text(), "abc\n");
}

TEST(Printer, BreakMarksOfThePrePassStayInTheDocument) {
  Builder b;
  const CommandRef<> marked = b.group({b.t("c"), b.doc.line(), b.t("d"), b.doc.hardline()});
  Printer printer;
  EXPECT_EQ(printer.print(marked, width(100)).text(), "c\nd\n");
  EXPECT_EQ(std::get<GroupCmd>(marked.get()).should_break, 2);
  EXPECT_EQ(printer.print(marked, width(100)).text(), "c\nd\n");
  EXPECT_EQ(std::get<GroupCmd>(marked.get()).should_break, 2);
}

TEST(Printer, SharedGroupIsWalkedOnceAndStillBreaksEachParent) {
  Builder b;
  const CommandRef<> shared = b.group({b.t("s"), b.doc.hardline()});
  const CommandRef<> first = b.group({b.t("a"), b.doc.line(), shared});
  const CommandRef<> second = b.group({b.t("b"), b.doc.line(), shared, b.t("c")});
  b.doc.propagate_breaks(b.cat({first, second}));
  EXPECT_EQ(std::get<GroupCmd>(shared.get()).should_break, 2);
  EXPECT_EQ(std::get<GroupCmd>(first.get()).should_break, 2);
  EXPECT_EQ(std::get<GroupCmd>(second.get()).should_break, 2) << "passed on at the second visit";
}

TEST(Printer, PiecesPointIntoTheDocumentAndStayValidAfterTheRun) {
  Builder b;
  const CommandRef<> text = b.t("hello");
  Printer printer;
  const PrintResult result = printer.print(b.cat({text, b.doc.space(), b.doc.character('!')}), width(100));
  ASSERT_EQ(result.pieces().size(), 3u);
  EXPECT_EQ(result.pieces()[0], &text.get());
  EXPECT_EQ(result.pieces()[1], &static_commands()[160]);
  EXPECT_TRUE(result.doc() == b.doc);
}

TEST(Printer, ResultTakesTheDocumentOfTheRoot) {
  Builder first;
  Builder second;
  Printer printer;
  PrintResult result(first.doc);
  printer.print(result, first.t("one"), width(100));
  EXPECT_EQ(result.text(), "one");
  printer.print(result, second.t("two"), width(100));
  EXPECT_TRUE(result.doc() == second.doc);
  EXPECT_EQ(result.text(), "two");
}

TEST(Printer, ZeroTabWidthIsRefused) {
  Builder b;
  Printer printer;
  PrinterConfig config;
  config.tab_width = 0;
  const CommandRef<> root = b.doc.indent(b.cat({b.t("a"), b.doc.hardline(), b.t("b")}));
  EXPECT_THROW(printer.print(root, config), std::invalid_argument);
  EXPECT_FALSE(b.doc.data().printing.load());
  EXPECT_EQ(printer.print(root, width(100)).text(), "a\n    b");
}

TEST(Printer, CommandsMadeDuringARunAreRecycledExceptTexts) {
  Builder b;
  const StringID id("g");
  const CommandRef<> root = b.cat({b.group({b.t("aaaa"), b.doc.line(), b.t("b ")}, {.id = id}),
                                   b.doc.indent_if_break(b.cat({b.doc.hardline(), b.t("c")}), id),
                                   b.doc.hardline(), b.doc.fill({b.t("x"), b.doc.line(), b.t("y")})});
  const std::string expected = "aaaa\nb\n    c\nx y";
  auto& data = b.doc.data();
  const std::size_t before = data.commands.size();
  Printer printer;
  EXPECT_EQ(printer.print(root, width(4)).text(), expected);
  const std::size_t after = data.commands.size();
  // An indent and the trimmed "b"; the rest of a fill is the same fill laid out from a later item, so a
  // long fill makes no command per step.
  ASSERT_EQ(after - before, 2u);
  EXPECT_EQ(data.free_lists[alternative_index<IndentCmd>()].handles.size(), 1u);
  EXPECT_TRUE(data.free_lists[alternative_index<FillCmd>()].handles.empty());
  EXPECT_TRUE(data.free_lists[alternative_index<SmallSpanCmd>()].handles.empty());
  EXPECT_TRUE(data.free_lists[alternative_index<TextCmd>()].handles.empty());
  for (const auto& free_list : data.free_lists) {
    EXPECT_EQ(free_list.created_while_printing, 0u);
  }
  EXPECT_FALSE(data.printing.load());
  // Later runs reuse the recycled slots and give them back: only the trimmed text is new, so a
  // document printed again and again grows by the texts its runs make, nothing else.
  for (std::size_t run = 1; run <= 3; ++run) {
    EXPECT_EQ(printer.print(root, width(4)).text(), expected);
    EXPECT_EQ(data.commands.size(), after + run);
    EXPECT_EQ(data.free_lists[alternative_index<IndentCmd>()].handles.size(), 1u);
    EXPECT_TRUE(data.free_lists[alternative_index<FillCmd>()].handles.empty());
  }
}

// A resource that refuses every allocation, to make a command valueless.
class RefusingResource : public std::pmr::memory_resource {
  void* do_allocate(std::size_t, std::size_t) override { throw std::bad_alloc(); }
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

TEST(Printer, AStepThatThrowsEndsTheRunCleanly) {
  Builder b;
  const CommandRef<> broken = b.t("placeholder");
  {
    // Copies of a list go to the default resource: refusing it leaves the slot valueless.
    const LargeSpanCmd list(
        std::pmr::vector<CommandHandle>(8, CommandHandle(), std::pmr::new_delete_resource()));
    RefusingResource refusing;
    std::pmr::memory_resource* previous = std::pmr::set_default_resource(&refusing);
    EXPECT_THROW(b.doc.data().get_runtime(broken.handle()).emplace<LargeSpanCmd>(list), std::bad_alloc);
    std::pmr::set_default_resource(previous);
  }
  ASSERT_TRUE(b.doc.data().commands[broken.handle().index()].valueless_by_exception());
  Printer printer;
  PrintResult result(b.doc);
  const CommandRef<> before = b.t("before");
  EXPECT_THROW(printer.print(result, b.cat({before, broken}), width(100)), std::bad_variant_access);
  EXPECT_EQ(result.text(), "before") << "the pieces made so far stay";
  EXPECT_FALSE(b.doc.data().printing.load());
  EXPECT_EQ(printer.print(before, width(100)).text(), "before");
  // Slot repaired so that the document can be destroyed normally.
  b.doc.data().get_runtime(broken.handle()).emplace<TrimCmd>();
}

TEST(PrinterDeathTest, DocumentBeingPrintedIsRefused) {
  Builder b;
  const CommandRef<> root = b.t("a");
  detail::PrintGuard guard(b.doc);
  Printer printer;
  EXPECT_DEATH(printer.print(root, width(100)), "Document is already being printed!");
}

TEST(PrinterDeathTest, ClearWhileBeingPrintedIsRefused) {
  Builder b;
  (void)b.t("a");
  detail::PrintGuard guard(b.doc);
  EXPECT_DEATH(b.doc.clear(), "Cannot clear Doc while it is being printed");
}

TEST(Printer, ClearRightAfterARunSucceeds) {
  Builder b;
  const CommandRef<> root = b.t("a");
  Printer printer;
  (void)printer.print(root, width(100));
  b.doc.clear();
  EXPECT_FALSE(b.doc.is_valid(root.handle()));
}

}  // namespace
}  // namespace norvex::pprinter

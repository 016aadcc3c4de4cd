#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "pprinter/print_comments.hpp"
#include "pprinter/tests/support.hpp"

namespace norvex::pprinter {
namespace {

using testing::print_to_string;
using testing::width;

// The style of comment, documentation and textual-representation bodies: "/*", " *" on every
// continuation line, the closing "*/" aligned one column in.
CommentStyle element_style(Doc& doc, std::uint8_t line_mode = 1, std::uint8_t multiline = 2) {
  return CommentStyle{.line_prefix = doc.comment_token(CommentToken::DoubleSlash),
                      .block = BlockCommentStyle{.open = doc.comment_token(CommentToken::SlashStar),
                                                 .close = doc.comment_token(CommentToken::StarSlash),
                                                 .line_prefix = doc.comment_token(CommentToken::SpaceStar),
                                                 .close_indent = 1,
                                                 .line_mode = line_mode,
                                                 .multiline = multiline}};
}

CommentStyle plain_style(Doc& doc, std::uint8_t line_mode, std::uint8_t multiline) {
  CommentStyle style = element_style(doc, line_mode, multiline);
  style.block.line_prefix.reset();
  style.block.close_indent = 0;
  return style;
}

struct BlockCase {
  const char* name;
  std::string text;
  std::function<CommentStyle(Doc&)> style;
  std::string expected;
};

void PrintTo(const BlockCase& block_case, std::ostream* os) { *os << block_case.name; }

class BlockComment : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockComment, PrintsTheExpectedText) {
  const BlockCase& block_case = GetParam();
  Doc doc;
  const CommentStyle style = block_case.style(doc);
  EXPECT_EQ(print_to_string(print_block_comment(doc, block_case.text, style.block)), block_case.expected);
}

const BlockCase block_cases[] = {
    {"OneLine", "text", [](Doc& doc) { return element_style(doc); }, "/* text */"},
    {"TwoLinesGetThePrefixAndAClosingLine", "first\nsecond", [](Doc& doc) { return element_style(doc); },
     "/* first\n * second\n */"},
    {"EmptyTextThatIsNotMultiLine", "", [](Doc& doc) { return element_style(doc, 1, 0); }, "/*  */"},
    {"FinalLineEndMakesItMultiLineWithoutAnEmptyLastLine", "abc\n",
     [](Doc& doc) { return element_style(doc, 1, 0); }, "/* abc\n */"},
    {"FinalCrlfIsRemovedToo", "abc\r\n", [](Doc& doc) { return element_style(doc, 1, 0); }, "/* abc\n */"},
    {"AlwaysMultiLine", "abc", [](Doc& doc) { return element_style(doc, 1, 1); }, "/* abc\n */"},
    {"MultiLineOnlyWhenTheTextHoldsALineBreak", "a\nb", [](Doc& doc) { return element_style(doc, 1, 0); },
     "/* a\n * b */"},
    {"LineModeOneDropsTrailingWhitespace", "a  \nb\t", [](Doc& doc) { return element_style(doc, 1); },
     "/* a\n * b\n */"},
    {"LineModeTwoTurnsABlankLineIntoATrim", "a\n   \nb", [](Doc& doc) { return element_style(doc, 2); },
     "/* a\n *\n * b\n */"},
    {"LineModeTwoKeepsOtherLines", "a  \nb", [](Doc& doc) { return element_style(doc, 2); },
     "/* a  \n * b\n */"},
    {"TextStartingWithALineEndOpensWithoutASpace", "\nfirst", [](Doc& doc) { return element_style(doc); },
     "/*\n * first\n */"},
    {"CrlfLinesInLineModeZero", "a\r\nb\r\nc", [](Doc& doc) { return plain_style(doc, 0, 0); },
     "/* a\nb\nc */"},
    {"TextWithoutLineFeedIsOneLine", "a\rb", [](Doc& doc) { return plain_style(doc, 0, 2); }, "/* a\rb */"},
};

INSTANTIATE_TEST_SUITE_P(Comments, BlockComment, ::testing::ValuesIn(block_cases),
                         [](const ::testing::TestParamInfo<BlockCase>& info) { return info.param.name; });

TEST(BlockComment, LiteralLinesReturnToTheRootAndHardLinesKeepTheIndentation) {
  Doc doc;
  const CommentStyle literal = element_style(doc, 0);
  const CommentStyle hard = element_style(doc, 1);
  const auto in_block = [&doc](const CommandRef<>& comment) {
    return doc.indent(doc.concat({doc.hardline(), comment}));
  };
  EXPECT_EQ(print_to_string(in_block(print_block_comment(doc, "a\nb", hard.block))),
            "\n    /* a\n     * b\n     */");
  EXPECT_EQ(print_to_string(in_block(print_block_comment(doc, "a\nb", literal.block))),
            "\n    /* a\n * b\n     */");
}

TEST(BlockComment, LineModeOneMakesAnEmptyTextOfABlankLine) {
  Doc doc;
  const CommentStyle style = plain_style(doc, 1, 0);
  const auto comment = print_block_comment(doc, "a\n \t", style.block).cast<CommandSpan>();
  const auto body = comment[2].cast<CommandSpan>();
  ASSERT_EQ(body.size(), 3u);
  EXPECT_EQ(body[2].text(), "");
  EXPECT_TRUE(body[2].holds<TextCmd>());
}

TEST(BlockComment, ScopedOverridePutsTheValuesBack) {
  Doc doc;
  CommentStyle style = element_style(doc, 1, 2);
  {
    const auto scope = style.scoped_override(3, 0, 1);
    EXPECT_EQ(style.block.close_indent, 3);
    EXPECT_EQ(style.block.line_mode, 0);
    EXPECT_EQ(style.block.multiline, 1);
    EXPECT_EQ(print_to_string(print_block_comment(doc, "x", style.block)), "/* x\n   */");
  }
  EXPECT_EQ(style.block.close_indent, 1);
  EXPECT_EQ(style.block.line_mode, 1);
  EXPECT_EQ(style.block.multiline, 2);
}

TEST(LineComment, PrefixSpaceAndACopyOfTheText) {
  Doc doc;
  std::string text = "note";
  const auto printed =
      print_comment(doc, Comment{.kind = CommentKind::Line, .text = text}, element_style(doc));
  text = "gone";
  EXPECT_EQ(print_to_string(printed), "// note");
}

// Placement around an element ----------------------------------------------------------------------

Comment at_rows(CommentKind kind, std::string_view text, std::uint32_t start_row, std::uint32_t end_row,
                std::optional<std::uint32_t> previous_end_row, std::optional<std::uint32_t> next_start_row) {
  return Comment{.kind = kind,
                 .text = text,
                 .position = CommentPosition{.start_row = start_row, .start_column = 0, .end_row = end_row},
                 .previous_end_row = previous_end_row,
                 .next_start_row = next_start_row};
}

struct PlacementCase {
  const char* name;
  std::function<CommandRef<>(Doc&, const CommentStyle&)> build;
  std::string expected;
};

void PrintTo(const PlacementCase& placement_case, std::ostream* os) { *os << placement_case.name; }

class CommentPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(CommentPlacement, PrintsTheExpectedText) {
  Doc doc;
  const CommentStyle style = element_style(doc);
  EXPECT_EQ(print_to_string(GetParam().build(doc, style)), GetParam().expected);
}

CommandRef<> leading(Doc& doc, const CommentStyle& style, const Comment& comment) {
  return doc.group(doc.concat({print_leading_comment(doc, comment, style), doc.text("elem")}));
}

CommandRef<> trailing(Doc& doc, const CommentStyle& style, std::initializer_list<Comment> comments) {
  std::vector<CommandRef<>> items{doc.text("elem")};
  std::optional<TrailingComment> previous;
  for (const Comment& comment : comments) {
    previous = print_trailing_comment(doc, comment, style, previous);
    items.push_back(previous->command);
  }
  items.push_back(doc.hardline());
  items.push_back(doc.text("next"));
  return doc.concat(items);
}

const PlacementCase placement_cases[] = {
    {"LeadingLineCommentBeforeItsElement",
     [](Doc& doc, const CommentStyle& style) {
       return leading(doc, style, at_rows(CommentKind::Line, "c", 0, 0, std::nullopt, 1));
     },
     "// c\nelem"},
    {"LeadingLineCommentKeepsTheBlankLineAfterIt",
     [](Doc& doc, const CommentStyle& style) {
       return leading(doc, style, at_rows(CommentKind::Line, "c", 0, 0, std::nullopt, 2));
     },
     "// c\n\nelem"},
    {"LeadingBlockCommentOnTheElementsRow",
     [](Doc& doc, const CommentStyle& style) {
       return leading(doc, style, at_rows(CommentKind::Block, "c", 3, 3, 2, 3));
     },
     "/* c */ elem"},
    {"LeadingBlockCommentOnALineOfItsOwn",
     [](Doc& doc, const CommentStyle& style) {
       return leading(doc, style, at_rows(CommentKind::Block, "c", 3, 3, 2, 4));
     },
     "/* c */\nelem"},
    {"LeadingBlockCommentAfterSomethingOnItsRowBreaksWithItsGroup",
     [](Doc& doc, const CommentStyle& style) {
       return leading(doc, style, at_rows(CommentKind::Block, "c", 3, 3, 3, 4));
     },
     "/* c */ elem"},
    {"LeadingCommentWithoutAPlace",
     [](Doc& doc, const CommentStyle& style) {
       return leading(doc, style, Comment{.kind = CommentKind::Block, .text = "c"});
     },
     "/* c */ elem"},
    {"TrailingLineCommentOnTheSameRowEndsTheLine",
     [](Doc& doc, const CommentStyle& style) {
       return trailing(doc, style, {at_rows(CommentKind::Line, "c", 0, 0, 0, 1)});
     },
     "elem // c\nnext"},
    {"SecondTrailingLineCommentStartsANewLine",
     [](Doc& doc, const CommentStyle& style) {
       return trailing(
           doc, style,
           {at_rows(CommentKind::Line, "one", 0, 0, 0, 1), at_rows(CommentKind::Line, "two", 0, 0, 0, 1)});
     },
     "elem // one\n// two\nnext"},
    {"TrailingCommentTwoRowsBelowKeepsOneBlankLine",
     [](Doc& doc, const CommentStyle& style) {
       return trailing(doc, style, {at_rows(CommentKind::Line, "c", 2, 2, 0, 3)});
     },
     "elem\n\n// c\nnext"},
    {"TrailingCommentOnTheNextRow",
     [](Doc& doc, const CommentStyle& style) {
       return trailing(doc, style, {at_rows(CommentKind::Block, "c", 1, 1, 0, 2)});
     },
     "elem\n/* c */\nnext"},
    {"TrailingBlockCommentOnTheSameRowStaysInline",
     [](Doc& doc, const CommentStyle& style) {
       return trailing(doc, style, {at_rows(CommentKind::Block, "c", 0, 0, 0, 1)});
     },
     "elem /* c */\nnext"},
    {"BlockCommentAfterABlockLineSuffixFollowsItOnItsLine",
     [](Doc& doc, const CommentStyle& style) {
       return trailing(
           doc, style,
           {at_rows(CommentKind::Block, "a", 1, 1, 0, 1), at_rows(CommentKind::Block, "b", 1, 1, 1, 2)});
     },
     "elem\n/* a */ /* b */\nnext"},
};

INSTANTIATE_TEST_SUITE_P(Comments, CommentPlacement, ::testing::ValuesIn(placement_cases),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST(CommentPlacement, TrailingLineCommentBreaksItsGroup) {
  Doc doc;
  const CommentStyle style = element_style(doc);
  const TrailingComment comment =
      print_trailing_comment(doc, at_rows(CommentKind::Line, "c", 0, 0, 0, 1), style, std::nullopt);
  EXPECT_TRUE(comment.line_suffix);
  EXPECT_EQ(comment.kind, CommentKind::Line);
  const auto root = doc.group(doc.concat({doc.text("a"), comment.command, doc.line(), doc.text("b")}));
  EXPECT_EQ(print_to_string(root), "a // c\nb");
}

TEST(UnprintedInnerComment, MessageNamesKindTextAndPlace) {
  const auto message = [](const Comment& comment) {
    try {
      throw_unprinted_inner_comment(comment);
    } catch (const std::runtime_error& error) {
      return std::string(error.what());
    }
    return std::string("nothing thrown");
  };
  Comment comment{.kind = CommentKind::Block,
                  .text = "note",
                  .position = CommentPosition{.start_row = 4, .start_column = 2, .end_row = 4}};
  EXPECT_EQ(message(comment), "Unprinted inner block comment 'note' at 5:3");
  comment.kind = CommentKind::Line;
  comment.position.reset();
  EXPECT_EQ(message(comment), "Unprinted inner line comment 'note' at 1:1");
  comment.kind = static_cast<CommentKind>(9);
  EXPECT_EQ(message(comment), "Unprinted inner unknown comment 'note' at 1:1");
}

}  // namespace
}  // namespace norvex::pprinter

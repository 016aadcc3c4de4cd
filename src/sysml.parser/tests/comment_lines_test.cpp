// The line splitter of notes and comment bodies: delimiters, stars and shared indentation go, the
// settings decide about trailing whitespace and the detection of opening lines.
#include "sysml.parser/util/comment_lines.hpp"

#include <gtest/gtest.h>

#include <string>

namespace norvex::sysml {
namespace {

std::string joined(std::string_view text, std::uint16_t settings) {
  fmt::memory_buffer out;
  join_comment_lines(out, text, settings);
  return fmt::to_string(out);
}

struct Case {
  std::string_view text;
  std::uint16_t settings;
  std::string_view lines;
};

TEST(CommentLines, SplitAndJoin) {
  const Case cases[] = {
      {"/* text */", comment_body_settings, "text"},
      {"/*\n * Line one\n *   indented\n */", comment_body_settings, "Line one\n  indented"},
      {"/*\n    first\n      second\n*/", comment_body_settings, "first\n  second"},
      {"/*\r\n * one\r\n * two\r\n */", comment_body_settings, "one\ntwo"},
      {"/* a\n   \n   b */", comment_body_settings, "a\n\nb"},
      {"/* a\n\n */", comment_body_settings, "a"},
      {"/*\n *\n * after a star-only line\n */", comment_body_settings, "after a star-only line"},
      {"//* text\n more */", note_settings, "text\nmore "},
      {"//* one line */", note_settings, "one line"},
      {"/**/", comment_body_settings, ""},
      {"", comment_body_settings, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(c.text, c.settings), c.lines) << c.text;
}

TEST(CommentLines, TrailingWhitespaceFollowsTheSettings) {
  EXPECT_EQ(joined("/*\n  a  \n  b\n*/", 0), "a\nb");
  EXPECT_EQ(joined("/*\n  a  \n  b\n*/", 1), "a  \nb");
}

TEST(CommentLines, TrimHelpers) {
  EXPECT_EQ(trim_comment_whitespace(" \f\t a b \r\n\v"), "a b");
  EXPECT_EQ(trim_trailing_comment_whitespace("  a \n"), "  a");
  EXPECT_EQ(trim_comment_whitespace(" \n "), "");
}

}  // namespace
}  // namespace norvex::sysml

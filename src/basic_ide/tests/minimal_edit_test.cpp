// Minimal edits: an old stretch of a text document and its replacement in, the kept replacement and its
// range out. The shared ends are cut, but never inside or right next to a line break.

#include "basic_ide/features/formatting/minimal_edit.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "languageserver.documents/text_document.hpp"

namespace norvex::ide {
namespace {

TextDocument document_of(std::string_view text) {
  return TextDocument(TextDocumentData{{}, StringID("sysml"), std::pmr::string(text), 1, nullptr});
}

std::string describe(const RangeUtf8& range, std::string_view text) {
  return fmt::format("{}:{}-{}:{} {:?}", range.start.line, range.start.character, range.end.line,
                     range.end.character, text);
}

TEST(MinimalEdit, CutsSharedEndsButKeepsLineBreaks) {
  struct Case {
    std::string_view name;
    std::string_view text;
    RangeUtf8 range;
    std::string_view replacement;
    std::string_view expected;
  };
  const std::vector<Case> cases{
      {"line feed of the shared prefix goes back into the edit",
       "a\nb",
       {{0, 0}, {1, 1}},
       "a\nc",
       "0:1-1:1 \"\\nc\""},
      {"carriage return and line feed stay whole",
       "x\r\ny",
       {{0, 0}, {1, 1}},
       "x\r\nz",
       "0:1-1:1 \"\\r\\nz\""},
      {"equal texts give an empty edit at the start",
       "package P;",
       {{0, 0}, {0, 10}},
       "package P;",
       "0:0-0:0 \"\""},
      {"equal texts that begin with line breaks replace them by themselves",
       "\n\nx",
       {{0, 0}, {2, 1}},
       "\n\nx",
       "0:0-2:0 \"\\n\\n\""},
      {"an insertion is left alone", "ab", {{0, 1}, {0, 1}}, "xyz", "0:1-0:1 \"xyz\""},
      {"a suffix of line breaks only is not cut", "a\n", {{0, 0}, {1, 0}}, "b\n", "0:0-1:0 \"b\\n\""},
      {"a final newline added keeps the line break next to it",
       "a;\nb;",
       {{0, 0}, {1, 2}},
       "a;\nb;\n",
       "1:2-1:2 \"\\n\""},
      {"a change inside a line", "part a : T;\n", {{0, 0}, {1, 0}}, "part a: T;\n", "0:6-0:7 \"\""},
      {"a range past the end of its line is clamped first",
       "ab\ncd",
       {{0, 0}, {0, 99}},
       "xb",
       "0:0-0:1 \"x\""},
      {"a range inside the text", "one\ntwo\nthree", {{1, 0}, {1, 3}}, "tw0", "1:2-1:3 \"0\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextDocument document = document_of(c.text);
    const MinimalEdit view = minimize_text_edit(c.replacement, c.range, document);
    EXPECT_EQ(describe(view.range, view.new_text), c.expected);
    // The kept text is a part of the given one.
    EXPECT_GE(view.new_text.data(), c.replacement.data());
    EXPECT_LE(view.new_text.data() + view.new_text.size(), c.replacement.data() + c.replacement.size());

    // The two string forms agree with the view.
    const TextEdit edit = minimize_text_edit(TextEdit{c.range, std::pmr::string(c.replacement)}, document);
    EXPECT_EQ(describe(edit.range, edit.new_text), c.expected);
    RangeUtf8 range = c.range;
    const std::string kept = minimize_text_edit(std::string(c.replacement), range, document);
    EXPECT_EQ(describe(range, kept), c.expected);
  }
}

TEST(MinimalEdit, AppliedEditGivesTheReplacement) {
  // Replacing by the minimal edit gives the same text as replacing the whole range.
  const std::string_view text = "package P {\r\n  part a;\r\n    part b;\r\n}\r\n";
  const std::string_view formatted = "package P {\r\n    part a;\r\n    part b;\r\n}\r\n";
  TextDocument document = document_of(text);
  const RangeUtf8 whole{{0, 0}, {4, 0}};
  const TextEdit edit = minimize_text_edit(TextEdit{whole, std::pmr::string(formatted)}, document);
  EXPECT_EQ(describe(edit.range, edit.new_text), "0:11-1:0 \"\\r\\n  \"");
  const TextDocumentEditUtf8 change{edit.new_text, edit.range};
  document.update(std::span(&change, 1));
  EXPECT_EQ(document.text(), formatted);
}

TEST(MinimalEdit, TextForm) {
  const TextEdit edit{{{0, 1}, {2, 3}}, std::pmr::string("a\"\n")};
  EXPECT_EQ(
      fmt::format("{}", edit),
      "{ .new_text = \"a\\\"\\n\", .range = { .start = { .line = 0, .character = 1, }, .end = { .line = 2, "
      ".character = 3, }, }, }");
}

}  // namespace
}  // namespace norvex::ide

#include "languageserver.documents/text_document.hpp"

#include <gtest/gtest.h>

#include <gsl/narrow>
#include <memory_resource>
#include <new>
#include <string>
#include <vector>

#include "text_helpers.hpp"

namespace norvex {
namespace {

using testing::line_starts_of;
using testing::make_document;
using testing::text_of;

struct LineCase {
  std::string_view text;
  std::vector<std::uint64_t> starts;
};

TEST(TextDocumentLines, LineStartsFollowEveryBreakKind) {
  const LineCase cases[] = {
      {"", {0}},
      {"ab", {0}},
      {"a\r\nb", {0, 3}},
      {"a\rb", {0, 2}},
      {"a\n\rb", {0, 2, 3}},
      {"ab\n", {0, 3}},
      {"a\r", {0, 2}},
      {"\r\n\r\n", {0, 2, 4}},
      {"\r\r\n\n", {0, 1, 3, 4}},
      // Ill-formed UTF-8 before a break does not hide it.
      {"\xE2\n\xF0\r", {0, 2, 4}},
  };
  for (const auto& c : cases) {
    const auto document = make_document(c.text);
    EXPECT_EQ(line_starts_of(text_of(document)), c.starts) << ::testing::PrintToString(c.text);
    EXPECT_EQ(text_of(document).line_count(), c.starts.size());
  }
}

TEST(TextDocumentPositions, EmptyTextHasOneLineAndEveryPositionIsItsStart) {
  const auto document = make_document("");
  const TextDocument& text = text_of(document);
  EXPECT_EQ(text.line_count(), 1u);
  EXPECT_EQ(text.utf8_position_at(0), (PositionUtf8{0, 0}));
  EXPECT_EQ(text.utf8_position_at(7), (PositionUtf8{0, 0}));
  EXPECT_EQ(text.offset_at(PositionUtf8{0, 3}), 0u);
  EXPECT_EQ(text.offset_at(PositionUtf16{4, 3}), 0u);
}

TEST(TextDocumentPositions, OffsetsInsideACarriageReturnLineFeedBelongToTheFirstLine) {
  const auto document = make_document("a\r\nb");
  const TextDocument& text = text_of(document);
  EXPECT_EQ(text.line_count(), 2u);
  const PositionUtf8 expected[] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 1}};
  for (std::uint64_t offset = 0; offset < std::size(expected); ++offset) {
    EXPECT_EQ(text.utf8_position_at(offset), expected[offset]) << offset;
    EXPECT_EQ(text.utf16_position_at(offset).line, expected[offset].line) << offset;
  }
  const auto two_breaks = make_document("ab\n");
  EXPECT_EQ(text_of(two_breaks).utf8_position_at(3), (PositionUtf8{1, 0}));
}

TEST(TextDocumentPositions, ColumnsAndLinesBeyondTheTextClamp) {
  const auto document = make_document("ab\r\ncd");
  const TextDocument& text = text_of(document);
  EXPECT_EQ(text.offset_at(PositionUtf8{0, 99}), 2u);
  EXPECT_EQ(text.offset_at(PositionUtf16{0, 99}), 2u);
  EXPECT_EQ(text.offset_at(PositionUtf32{0, 99}), 2u);
  EXPECT_EQ(text.offset_at(PositionUtf8{7, 0}), 6u);
  EXPECT_EQ(text.offset_at(PositionUtf16{1, 99}), 6u);

  const auto lone = make_document("a\r");
  EXPECT_EQ(text_of(lone).offset_at(PositionUtf8{0, 5}), 1u);
  EXPECT_EQ(text_of(lone).offset_at(PositionUtf8{1, 0}), 2u);
}

TEST(TextDocumentPositions, ColumnsCountTheUnitsOfTheirEncoding) {
  const auto document = make_document(
      "a\xF0\x9F\x98\x80"
      "b");  // a, U+1F600, b
  const TextDocument& text = text_of(document);
  EXPECT_EQ(text.utf8_position_at(5), (PositionUtf8{0, 5}));
  EXPECT_EQ(text.utf16_position_at(5), (PositionUtf16{0, 3}));
  EXPECT_EQ(text.utf32_position_at(5), (PositionUtf32{0, 2}));
  // An offset inside the four bytes counts the cut sequence as one unit.
  EXPECT_EQ(text.utf16_position_at(2), (PositionUtf16{0, 2}));
  EXPECT_EQ(text.utf32_position_at(3), (PositionUtf32{0, 2}));
  // A UTF-16 column between the halves of the surrogate pair gives the code point's first byte.
  EXPECT_EQ(text.offset_at(PositionUtf16{0, 2}), 1u);
  EXPECT_EQ(text.offset_at(PositionUtf16{0, 3}), 5u);
  EXPECT_EQ(text.offset_at(PositionUtf32{0, 2}), 5u);
  EXPECT_EQ(text.offset_at(PositionUtf8{0, 2}), 2u);

  const auto invalid = make_document("\xFFx");
  EXPECT_EQ(text_of(invalid).utf16_position_at(1), (PositionUtf16{0, 1}));
  EXPECT_EQ(text_of(invalid).utf32_position_at(2), (PositionUtf32{0, 2}));
  EXPECT_EQ(text_of(invalid).offset_at(PositionUtf16{0, 1}), 1u);
  EXPECT_EQ(text_of(invalid).offset_at(PositionUtf32{0, 2}), 2u);
}

TEST(TextDocumentPositions, GetTextCutsBetweenTheOffsetsOfTheEnds) {
  const auto document = make_document("one\ntwo\nthree");
  const TextDocument& text = text_of(document);
  EXPECT_EQ(text.get_text(RangeUtf8{{0, 1}, {1, 2}}), "ne\ntw");
  EXPECT_EQ(text.get_text(RangeUtf16{{2, 0}, {9, 0}}), "three");
  EXPECT_EQ(text.get_text(RangeUtf32{{1, 2}, {0, 1}}), "");
  EXPECT_EQ(text.get_text(RangeUtf8{{1, 1}, {1, 1}}), "");
}

TEST(TextDocumentConstruction, DataAndFactoriesFixIdentityAndLock) {
  const auto document = make_text_document_mt(TextDocumentData{
      boost::urls::url("file:///x.kerml"), StringID("kerml"), std::pmr::string("text"), 7, nullptr});
  EXPECT_EQ(document->mutex().mutex_type(), typeid(std::shared_mutex));
  const auto reader = document->lock_shared();
  EXPECT_EQ(reader->url().buffer(), "file:///x.kerml");
  EXPECT_EQ(reader->language_id(), StringID("kerml"));
  EXPECT_EQ(reader->version(), 7u);
  EXPECT_EQ(reader->text(), "text");
  EXPECT_EQ(reader->syntax_tree(), nullptr);

  const auto st = TextDocument::create_st();
  const auto mt = TextDocument::create_mt();
  EXPECT_EQ(st->mutex().mutex_type(), typeid(noop_mutex));
  EXPECT_EQ(mt->mutex().mutex_type(), typeid(std::shared_mutex));
  EXPECT_EQ(text_of(st).language_id(), StringID("plaintext"));
  EXPECT_TRUE(text_of(mt).url().empty());
  EXPECT_EQ(text_of(mt).version(), 0u);
  EXPECT_EQ(text_of(mt).line_count(), 1u);
}

TEST(TextDocumentConstruction, TheContentsMemoryResourceBecomesTheDocuments) {
  std::pmr::monotonic_buffer_resource arena;
  const auto document =
      make_text_document_st(TextDocumentData{boost::urls::url("file:///x.sysml"), StringID("sysml"),
                                             std::pmr::string("a\nb\nc", &arena), 0, nullptr});
  EXPECT_EQ(text_of(document).take_text().get_allocator().resource(), &arena);
}

TEST(TextDocumentConstruction, AnOpeningTreeIsCopiedAndATakenOverDocumentIsLeftEmpty) {
  auto parser = testing::parser_for(tree_sitter_sysml());
  const std::string source = "part a;\r\npart b;";
  const auto tree = parser.parse_string(source);
  ASSERT_TRUE(tree.has_value());
  const auto old_document = make_text_document_mt(TextDocumentData{
      boost::urls::url("file:///old.sysml"), StringID("sysml"), std::pmr::string(source), 4, &*tree});
  ASSERT_NE(text_of(old_document).syntax_tree(), nullptr);
  EXPECT_NE(text_of(old_document).syntax_tree()->get(), tree->get());

  const auto moved =
      make_text_document_mt(boost::urls::url("file:///new.sysml"), std::move(text_of(old_document)));
  const TextDocument& now = text_of(moved);
  EXPECT_EQ(now.url().buffer(), "file:///new.sysml");
  EXPECT_EQ(now.language_id(), StringID("sysml"));
  EXPECT_EQ(now.version(), 4u);
  EXPECT_EQ(now.text(), source);
  EXPECT_EQ(line_starts_of(now), (std::vector<std::uint64_t>{0, 9}));
  EXPECT_NE(now.syntax_tree(), nullptr);

  const TextDocument& old = text_of(old_document);
  EXPECT_EQ(old.url().buffer(), "file:///old.sysml");
  EXPECT_EQ(old.language_id(), StringID("sysml"));
  EXPECT_EQ(old.version(), 4u);
  EXPECT_EQ(old.text(), "");
  EXPECT_EQ(old.line_count(), 1u);
  EXPECT_EQ(old.syntax_tree(), nullptr);
}

TEST(TextDocumentEdits, VersionsFollowTheGivenVersionOrCountUp) {
  const auto document = make_document("abc", 5);
  TextDocument& text = text_of(document);
  text.update(std::span<const TextDocumentEditUtf8>());
  EXPECT_EQ(text.version(), 6u);
  EXPECT_EQ(text.text(), "abc");
  text.update(std::span<const TextDocumentEditUtf8>(), 2);
  EXPECT_EQ(text.version(), 2u);
  text.apply_changes(std::vector<TextDocumentEditUtf16>{{"x", RangeUtf16{{0, 0}, {0, 0}}}}, 40);
  EXPECT_EQ(text.version(), 40u);
  EXPECT_EQ(text.text(), "xabc");
}

struct EditCase {
  std::string_view name;
  std::string_view before;
  std::vector<TextDocumentEditUtf8> edits;
  std::string_view after;
  std::vector<std::uint64_t> starts;
};

TEST(TextDocumentEdits, RangedAndWholeEditsSpliceTheTextAndTheIndex) {
  const EditCase cases[] = {
      {"insert a break", "ab", {{"x\ny", RangeUtf8{{0, 1}, {0, 1}}}}, "ax\nyb", {0, 3}},
      {"delete across lines", "ax\nyb", {{"", RangeUtf8{{0, 1}, {1, 1}}}}, "ab", {0}},
      {"reversed range", "abcdef", {{"-", RangeUtf8{{0, 4}, {0, 1}}}}, "a-ef", {0}},
      {"beyond the last line appends", "ab\ncd", {{"!", RangeUtf8{{9, 0}, {12, 4}}}}, "ab\ncd!", {0, 3}},
      {"columns beyond the line stop before its break",
       "ab\r\ncd",
       {{"!", RangeUtf8{{0, 9}, {0, 9}}}},
       "ab!\r\ncd",
       {0, 5}},
      {"whole then ranged",
       "old",
       {{"new\ntext", std::nullopt}, {"!", RangeUtf8{{1, 4}, {1, 4}}}},
       "new\ntext!",
       {0, 4}},
      {"ranged then whole",
       "old",
       {{"x", RangeUtf8{{0, 0}, {0, 0}}}, {"a\rb", std::nullopt}},
       "a\rb",
       {0, 2}},
      {"two whole edits", "old", {{"a\n", std::nullopt}, {"b\n\nc", std::nullopt}}, "b\n\nc", {0, 2, 3}},
      // A break that the edit forms or splits at its edges is seen at once.
      {"joins a CR and an LF", "a\r", {{"\nb", RangeUtf8{{1, 0}, {1, 0}}}}, "a\r\nb", {0, 3}},
      {"puts a CR before an LF", "a\nb", {{"\r", RangeUtf8{{0, 1}, {0, 1}}}}, "a\r\nb", {0, 3}},
      {"removes the text between CR and LF", "a\rx\nb", {{"", RangeUtf8{{1, 0}, {1, 1}}}}, "a\r\nb", {0, 3}},
      // No position lies between the CR and the LF of a pair: a column beyond the content stops before it.
      {"cannot split a pair", "a\r\nb", {{"x", RangeUtf8{{0, 2}, {0, 2}}}}, "ax\r\nb", {0, 4}},
      {"inserts an LF after a lone CR at the end",
       "a\rb\r",
       {{"\n", RangeUtf8{{2, 0}, {2, 0}}}},
       "a\rb\r\n",
       {0, 2, 5}},
      {"replaces everything with a range", "a\nb\nc", {{"z", RangeUtf8{{0, 0}, {9, 9}}}}, "z", {0}},
  };
  for (const auto& c : cases) {
    const auto document = make_document(c.before);
    TextDocument& text = text_of(document);
    text.update(c.edits);
    EXPECT_EQ(text.text(), c.after) << c.name;
    EXPECT_EQ(line_starts_of(text), c.starts) << c.name;
    EXPECT_EQ(line_starts_of(text), testing::scan_line_starts(text.text())) << c.name;
    EXPECT_EQ(text.version(), 1u) << c.name;
  }
}

TEST(TextDocumentEdits, EditsInUtf16AndUtf32MeasureTheirColumnsInTheirUnits) {
  const std::string smile = "\xF0\x9F\x98\x80";
  const auto document = make_document("a" + smile + "b\n" + smile + "c");
  TextDocument& text = text_of(document);
  text.update(std::vector<TextDocumentEditUtf16>{{"X", RangeUtf16{{0, 3}, {0, 4}}}});
  EXPECT_EQ(text.text(), "a" + smile + "X\n" + smile + "c");
  text.update(std::vector<TextDocumentEditUtf32>{{"Y", RangeUtf32{{1, 1}, {1, 1}}}});
  EXPECT_EQ(text.text(), "a" + smile + "X\n" + smile + "Yc");
  // A UTF-16 range that splits the pair stops before the code point.
  text.update(std::vector<TextDocumentEditUtf16>{{"|", RangeUtf16{{1, 1}, {1, 1}}}});
  EXPECT_EQ(text.text(), "a" + smile + "X\n|" + smile + "Yc");
}

// A tree edit tells the tree in its own terms: rows end at LF only, so a lone CR starts no row.
TEST(TextDocumentEdits, TheTreeIsToldWhereTheTextMovedInItsOwnRows) {
  auto parser = testing::parser_for(tree_sitter_sysml());
  const std::string source = "part a;\rpart b;\npart c;";
  const auto document = make_document(source);
  TextDocument& text = text_of(document);
  ASSERT_NE(text.parse(parser), nullptr);
  // Line 2 of the document is row 1 of the tree.
  text.update(std::vector<TextDocumentEditUtf8>{{"part x;\n", RangeUtf8{{2, 0}, {2, 0}}}});
  ASSERT_NE(text.parse(parser), nullptr);
  const auto full = parser.parse_string(text.text());
  ASSERT_TRUE(full.has_value());
  EXPECT_TRUE(testing::same_trees(*text.syntax_tree(), *full));
}

TEST(TextDocumentEdits, WholeTextEditsTellTheTreeOnceFromTheOldTextToTheFinalOne) {
  auto parser = testing::parser_for(tree_sitter_sysml());
  const auto document = make_document("part a;");
  TextDocument& text = text_of(document);
  ASSERT_NE(text.parse(parser), nullptr);
  text.update(std::vector<TextDocumentEditUtf8>{{"x", RangeUtf8{{0, 0}, {0, 0}}},
                                                {"part b;\npart c;", std::nullopt},
                                                {" ", RangeUtf8{{1, 7}, {1, 7}}}});
  const tree_sitter::Node root = text.syntax_tree()->root_node();
  EXPECT_TRUE(root.has_changes());
  EXPECT_EQ(root.end_byte(), text.text().size());
  ASSERT_NE(text.parse(parser), nullptr);
  const auto full = parser.parse_string(text.text());
  EXPECT_TRUE(testing::same_trees(*text.syntax_tree(), *full));
}

// Hands out memory until a budget is spent, then fails.
class LimitedResource : public std::pmr::memory_resource {
 public:
  explicit LimitedResource(std::size_t budget) : budget_(budget) {}
  std::size_t budget_;

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (bytes > budget_) throw std::bad_alloc();
    budget_ -= bytes;
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
    std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
  }
  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
};

TEST(TextDocumentEdits, AnEditThatFailsChangesNothing) {
  auto parser = testing::parser_for(tree_sitter_sysml());
  LimitedResource resource(4096);
  const std::string source = "part a;\npart b;";
  const auto document =
      make_text_document_st(TextDocumentData{boost::urls::url("file:///x.sysml"), StringID("sysml"),
                                             std::pmr::string(source, &resource), 3, nullptr});
  TextDocument& text = text_of(document);
  ASSERT_NE(text.parse(parser), nullptr);
  const std::string huge(8192, '\n');
  EXPECT_THROW(text.update(std::vector<TextDocumentEditUtf8>{{huge, RangeUtf8{{1, 0}, {1, 0}}}}),
               std::bad_alloc);
  EXPECT_EQ(text.text(), source);
  EXPECT_EQ(line_starts_of(text), (std::vector<std::uint64_t>{0, 8}));
  EXPECT_EQ(text.version(), 3u);
  EXPECT_FALSE(text.syntax_tree()->root_node().has_changes());

  // Edits before the failing one stay applied, and the tree hears of them.
  EXPECT_THROW(text.update(std::vector<TextDocumentEditUtf8>{{"x", RangeUtf8{{0, 0}, {0, 0}}},
                                                             {huge, RangeUtf8{{1, 0}, {1, 0}}}}),
               std::bad_alloc);
  EXPECT_EQ(text.text(), "x" + source);
  EXPECT_EQ(line_starts_of(text), (std::vector<std::uint64_t>{0, 9}));
  ASSERT_NE(text.parse(parser), nullptr);
  EXPECT_TRUE(testing::same_trees(*text.syntax_tree(), *parser.parse_string(text.text())));

  // After a failing whole-text edit, the index and the tree follow the text that the call left.
  EXPECT_THROW(
      text.update(std::vector<TextDocumentEditUtf8>{{"part c;\r\n", std::nullopt}, {huge, std::nullopt}}),
      std::bad_alloc);
  EXPECT_EQ(text.text(), "part c;\r\n");
  EXPECT_EQ(line_starts_of(text), (std::vector<std::uint64_t>{0, 9}));
  ASSERT_NE(text.parse(parser), nullptr);
  EXPECT_TRUE(testing::same_trees(*text.syntax_tree(), *parser.parse_string(text.text())));
}

TEST(TextDocumentParse, ParsingKeepsTheNewTreeAndACancelledParseKeepsTheOld) {
  auto parser = testing::parser_for(tree_sitter_kerml());
  const auto document = make_document("package P { type T; }");
  TextDocument& text = text_of(document);
  const tree_sitter::Tree* first = text.parse(parser);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, text.syntax_tree());
  EXPECT_FALSE(first->root_node().has_error());

  // A parser without a language gives no tree.
  tree_sitter::Parser empty;
  const TSTree* before = text.syntax_tree()->get();
  EXPECT_EQ(text.parse(empty), nullptr);
  ASSERT_NE(text.syntax_tree(), nullptr);
  EXPECT_EQ(text.syntax_tree()->get(), before);

  text.set_syntax_tree(std::nullopt);
  EXPECT_EQ(text.syntax_tree(), nullptr);
}

TEST(TextDocumentEdits, ADocumentWithoutTreeTakesEditsWithoutTellingOne) {
  const auto document = make_document("abc");
  TextDocument& text = text_of(document);
  text.update(std::vector<TextDocumentEditUtf8>{{"xyz", std::nullopt}, {"!", RangeUtf8{{0, 3}, {0, 3}}}});
  EXPECT_EQ(text.text(), "xyz!");
  EXPECT_EQ(text.syntax_tree(), nullptr);
}

}  // namespace
}  // namespace norvex

// The token collector: relative encoding in and out of order, result ids, and the edits between results.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <vector>

#include "basic_ide/features/semantic_tokens.hpp"

namespace norvex::ide {
namespace {

namespace lsp = protocol::lsp;

struct Pos {
  std::uint64_t line;
  std::uint64_t character;
  friend bool operator==(const Pos&, const Pos&) = default;
};

AbsoluteSemanticToken token(std::uint64_t line, std::uint64_t character, std::uint64_t length = 1,
                            std::uint64_t type = 15, std::uint64_t modifiers = 0) {
  return {line, character, length, type, SemanticTokenModifiersSet(modifiers)};
}

std::vector<Pos> delta_positions(SemanticTokensBuilder& builder) {
  std::vector<Pos> out;
  for (const auto& t : builder.delta_tokens()) out.push_back({t.delta_line, t.delta_character});
  return out;
}

std::vector<Pos> absolute_positions(SemanticTokensBuilder& builder) {
  std::vector<Pos> out;
  for (const auto& t : builder.absolute_tokens()) out.push_back({t.line, t.character});
  return out;
}

TEST(SemanticTokensBuilder, EncodesTokensRelativeToThePreviousOne) {
  struct Case {
    std::vector<Pos> appended;
    std::vector<Pos> delta;
    std::vector<Pos> absolute;
  };
  const Case cases[] = {
      {{{2, 5}, {2, 9}, {4, 1}}, {{2, 5}, {0, 4}, {2, 1}}, {{2, 5}, {2, 9}, {4, 1}}},
      {{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
      // Out of order: absolute keeps the append order, delta is sorted.
      {{{3, 0}, {1, 0}}, {{1, 0}, {2, 0}}, {{3, 0}, {1, 0}}},
      {{{1, 4}, {1, 2}, {0, 7}}, {{0, 7}, {1, 2}, {0, 2}}, {{1, 4}, {1, 2}, {0, 7}}},
  };
  for (const Case& c : cases) {
    SemanticTokensBuilder builder;
    for (const Pos& p : c.appended) builder.append(token(p.line, p.character));
    EXPECT_EQ(absolute_positions(builder), c.absolute);
    EXPECT_EQ(delta_positions(builder), c.delta);
  }
}

TEST(SemanticTokensBuilder, AppendsAfterSortingContinueTheSortedSequence) {
  SemanticTokensBuilder builder;
  builder.append(token(3, 0));
  builder.append(token(1, 0));
  ASSERT_EQ(delta_positions(builder), (std::vector<Pos>{{1, 0}, {2, 0}}));
  builder.append(token(3, 4));
  EXPECT_EQ(delta_positions(builder), (std::vector<Pos>{{1, 0}, {2, 0}, {0, 4}}));
  // The flat data carries length, type and the whole modifier word.
  builder.append(token(5, 1, 7, 22, std::uint64_t{1} << 40));
  std::pmr::monotonic_buffer_resource resource;
  const lsp::SemanticTokens result = builder.build(&resource);
  const std::vector<std::uint64_t> tail(result.data.end() - 5, result.data.end());
  EXPECT_EQ(tail, (std::vector<std::uint64_t>{2, 1, 7, 22, std::uint64_t{1} << 40}));
}

TEST(SemanticTokensBuilder, FreshBuilderBuildsAnEmptyResultNamedByItsId) {
  SemanticTokensBuilder builder;
  EXPECT_FALSE(builder.can_build_edits());
  std::pmr::monotonic_buffer_resource resource;
  const lsp::SemanticTokens result = builder.build(&resource);
  EXPECT_TRUE(result.data.empty());
  ASSERT_TRUE(result.resultId.has_value());
  EXPECT_EQ(std::string_view(*result.resultId), std::to_string(builder.id()));
  EXPECT_EQ(result.data.get_allocator().resource(), &resource);
}

TEST(SemanticTokensBuilder, MatchingPreviousResultGivesDeltasUntilTheNextFullBuild) {
  SemanticTokensBuilder builder;
  builder.append(token(0, 0, 3));
  const std::uint64_t first = builder.id();
  builder.previous_result(first);
  EXPECT_NE(builder.id(), first);
  EXPECT_TRUE(builder.delta_tokens().empty());
  ASSERT_EQ(builder.previous_tokens().size(), 1u);
  builder.append(token(0, 0, 3));

  std::pmr::monotonic_buffer_resource resource;
  for (int round = 0; round < 2; ++round) {
    auto result = builder.build_edits(&resource);
    ASSERT_EQ(result.index(), 1u);
    const auto& delta = std::get<1>(result);
    EXPECT_TRUE(delta.edits.empty());
    ASSERT_TRUE(delta.resultId.has_value());
    EXPECT_EQ(std::string_view(*delta.resultId), std::to_string(builder.id()));
    EXPECT_TRUE(builder.can_build_edits());
  }
  (void)builder.build(&resource);
  EXPECT_FALSE(builder.can_build_edits());
  EXPECT_EQ(builder.build_edits(&resource).index(), 0u);
}

TEST(SemanticTokensBuilder, PreviousResultOfOutOfOrderTokensKeepsThemSorted) {
  SemanticTokensBuilder builder;
  builder.append(token(3, 0));
  builder.append(token(1, 2));
  builder.previous_result(builder.id());
  std::vector<Pos> previous;
  for (const auto& t : builder.previous_tokens()) previous.push_back({t.delta_line, t.delta_character});
  EXPECT_EQ(previous, (std::vector<Pos>{{1, 2}, {2, 0}}));
}

TEST(SemanticTokensBuilder, NonMatchingPreviousResultDropsTokensOnly) {
  SemanticTokensBuilder builder;
  builder.append(token(1, 1));
  builder.previous_result(builder.id());
  builder.append(token(2, 2));
  builder.append(token(0, 1));
  const std::uint64_t id = builder.id();
  builder.previous_result(id + 1);
  EXPECT_NE(builder.id(), id);
  EXPECT_TRUE(builder.absolute_tokens().empty());
  EXPECT_TRUE(builder.delta_tokens().empty());
  EXPECT_TRUE(builder.can_build_edits());
  ASSERT_EQ(builder.previous_tokens().size(), 1u);
  EXPECT_EQ(builder.previous_tokens()[0].delta_line, 1u);
}

TEST(SemanticTokensBuilder, StringIdsMatchOnlyTheirLeadingDecimalNumber) {
  struct Case {
    std::string (*text)(std::uint64_t id);
    bool matches;
  };
  const Case cases[] = {
      {[](std::uint64_t) { return std::string(); }, false},
      {[](std::uint64_t id) { return "+" + std::to_string(id); }, false},
      {[](std::uint64_t id) { return " " + std::to_string(id); }, false},
      {[](std::uint64_t) { return std::string(20, '9'); }, false},
      {[](std::uint64_t id) { return std::to_string(id); }, true},
      {[](std::uint64_t id) { return std::to_string(id) + "abc"; }, true},
  };
  for (const Case& c : cases) {
    SemanticTokensBuilder builder;
    builder.append(token(0, 1));
    const std::string text = c.text(builder.id());
    SCOPED_TRACE(text);
    builder.previous_result(std::string_view(text));
    EXPECT_EQ(builder.can_build_edits(), c.matches);
    EXPECT_EQ(builder.previous_tokens().size(), c.matches ? 1u : 0u);
  }
  EXPECT_EQ(read_result_id("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(read_result_id("18446744073709551616"), std::nullopt);
  EXPECT_EQ(read_result_id("0"), 0u);
}

TEST(SemanticTokensEdit, OneReplacementBetweenCommonPrefixAndSuffix) {
  using Data = std::vector<std::uint64_t>;
  struct Case {
    Data old_data;
    Data new_data;
    std::optional<std::uint64_t> start;
    std::uint64_t delete_count;
    Data inserted;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5}, {1, 2, 9, 4, 5}, 2, 1, {9}},
      {{0, 0, 3, 15, 0}, {0, 0, 3, 15, 0, 1, 2, 4, 8, 1}, 5, 0, {1, 2, 4, 8, 1}},
      {{0, 0, 3, 15, 0, 1, 2, 4, 8, 1}, {0, 0, 3, 15, 0}, 5, 5, {}},
      {{1, 2, 3}, {1, 2, 3}, std::nullopt, 0, {}},
      {{}, {}, std::nullopt, 0, {}},
      {{}, {7, 7}, 0, 0, {7, 7}},
      // Prefix and suffix never overlap: the repeated value is matched once.
      {{5, 5}, {5, 5, 5}, 2, 0, {5}},
      {{1, 5, 1}, {1, 1}, 1, 1, {}},
  };
  for (const Case& c : cases) {
    const auto edit = compute_semantic_tokens_edit(c.old_data, c.new_data);
    ASSERT_EQ(edit.has_value(), c.start.has_value());
    if (!edit) continue;
    EXPECT_EQ(edit->start, *c.start);
    EXPECT_EQ(edit->delete_count, c.delete_count);
    EXPECT_EQ(Data(edit->data.begin(), edit->data.end()), c.inserted);
  }
}

TEST(SemanticTokensBuilder, BuildEditsCarriesTheInsertedIntegers) {
  SemanticTokensBuilder builder;
  builder.append(token(0, 0, 3, 15, 0));
  builder.previous_result(builder.id());
  builder.append(token(0, 0, 3, 15, 0));
  builder.append(token(1, 2, 4, 8, 1));
  std::pmr::monotonic_buffer_resource resource;
  const auto result = builder.build_edits(&resource);
  ASSERT_EQ(result.index(), 1u);
  const auto& edits = std::get<1>(result).edits;
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].start, 5u);
  EXPECT_EQ(edits[0].deleteCount, 0u);
  ASSERT_TRUE(edits[0].data.has_value());
  EXPECT_EQ(std::vector<std::uint64_t>(edits[0].data->begin(), edits[0].data->end()),
            (std::vector<std::uint64_t>{1, 2, 4, 8, 1}));

  // The reverse deletes the token and inserts nothing.
  SemanticTokensBuilder reverse;
  reverse.append(token(0, 0, 3, 15, 0));
  reverse.append(token(1, 2, 4, 8, 1));
  reverse.previous_result(reverse.id());
  reverse.append(token(0, 0, 3, 15, 0));
  const auto removed = std::get<1>(reverse.build_edits(&resource)).edits;
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].start, 5u);
  EXPECT_EQ(removed[0].deleteCount, 5u);
  EXPECT_FALSE(removed[0].data.has_value());
}

TEST(SemanticTokenTexts, ModifiersInBinaryAndTokensAsRecords) {
  EXPECT_EQ(fmt::format("{}", SemanticTokenModifiersSet(0b101)), "0b101");
  EXPECT_EQ(fmt::format("{}", SemanticTokenModifiersSet()), "0b0");
  EXPECT_THROW((void)fmt::format("{}", SemanticTokenModifiersSet(std::uint64_t{1} << 40)),
               std::overflow_error);
  const std::string text = fmt::format("{}", token(1, 2, 3, 4, 5));
  EXPECT_NE(text.find(".line = 1"), std::string::npos) << text;
  EXPECT_NE(text.find(".modifiers = 5"), std::string::npos) << text;
  EXPECT_THROW((void)fmt::format("{}", token(0, 0, 1, 1, std::uint64_t{1} << 33)), std::overflow_error);
  const std::string delta = fmt::format("{}", DeltaSemanticToken{1, 2, 3, 4, SemanticTokenModifiersSet(1)});
  EXPECT_NE(delta.find(".delta_character = 2"), std::string::npos) << delta;
  EXPECT_EQ(
      fmt::format("{}", SemanticHighlight{21, SemanticTokenModifiersSet(2)}).find(".modifiers = 0b10") !=
          std::string::npos,
      true);
}

}  // namespace
}  // namespace norvex::ide

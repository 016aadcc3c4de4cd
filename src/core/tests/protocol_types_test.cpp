#include "core/protocol_types.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace norvex {
namespace {

TEST(Positions, OrderByLineThenColumnAndNormalizeReversedRanges) {
  EXPECT_LT((PositionUtf16{0, 9}), (PositionUtf16{1, 0}));
  EXPECT_LT((PositionUtf16{1, 0}), (PositionUtf16{1, 1}));
  const RangeUtf16 reversed{{2, 1}, {1, 5}};
  EXPECT_EQ(reversed.normalized(), (RangeUtf16{{1, 5}, {2, 1}}));
  const RangeUtf16 same_line{{1, 5}, {1, 2}};
  EXPECT_EQ(same_line.normalized(), (RangeUtf16{{1, 2}, {1, 5}}));
  const RangeUtf16 ordered{{1, 2}, {1, 2}};
  EXPECT_EQ(ordered.normalized(), ordered);
  EXPECT_TRUE(ordered.empty());
}

TEST(Positions, RecordTextNamesTheAliases) {
  EXPECT_EQ(fmt::format("{}", PositionUtf8{1, 2}), "{ .line = 1, .character = 2, }");
  EXPECT_EQ(fmt::format("{:##}", PositionUtf16{1, 2}),
            "norvex::PositionUtf16 { .line = 1, .character = 2, }");
  EXPECT_EQ(fmt::format("{:#}", PositionUtf32{3, 4}), "PositionUtf32 { .line = 3, .character = 4, }");
  EXPECT_EQ(fmt::format("{:#}", RangeUtf8{{0, 1}, {2, 3}}),
            "RangeUtf8 { .start = PositionUtf8 { .line = 0, .character = 1, }, "
            ".end = PositionUtf8 { .line = 2, .character = 3, }, }");
  EXPECT_EQ(fmt::format("{:?}", RangeUtf16{{0, 1}, {2, 3}}),
            "{\n  .start = {\n    .line = 0,\n    .character = 1,\n  },\n"
            "  .end = {\n    .line = 2,\n    .character = 3,\n  },\n}");
}

TEST(ProtocolTypes, SaveReasonsAndTextEditsCarryTheProtocolValues) {
  EXPECT_EQ(static_cast<int>(protocol::TextDocumentSaveReason::Manual), 1);
  EXPECT_EQ(static_cast<int>(protocol::TextDocumentSaveReason::AfterDelay), 2);
  EXPECT_EQ(static_cast<int>(protocol::TextDocumentSaveReason::FocusOut), 3);
  const protocol::TextEdit edit{{{0, 1}, {0, 2}}, std::pmr::string("x")};
  EXPECT_EQ(edit, (protocol::TextEdit{RangeUtf8{{0, 1}, {0, 2}}, std::pmr::string("x")}));
}

}  // namespace
}  // namespace norvex

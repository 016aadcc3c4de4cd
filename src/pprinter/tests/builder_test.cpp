#include <gtest/gtest.h>

#include <climits>
#include <gsl/narrow>
#include <stdexcept>
#include <string>
#include <vector>

#include "pprinter/doc.hpp"
#include "pprinter/tests/support.hpp"

namespace norvex::pprinter {
namespace {

using testing::Builder;
using testing::print_to_string;

std::vector<CommandHandle> handles_of(const CommandRef<CommandSpan>& span) {
  return {span.handles().begin(), span.handles().end()};
}

std::vector<CommandHandle> handles_of(const std::vector<CommandRef<>>& refs) {
  std::vector<CommandHandle> handles;
  for (const auto& ref : refs) {
    handles.push_back(ref.handle());
  }
  return handles;
}

std::vector<CommandRef<>> texts(Doc& doc, int count) {
  std::vector<CommandRef<>> items;
  for (int i = 0; i < count; ++i) {
    items.push_back(doc.text(std::string(1, static_cast<char>('a' + i))));
  }
  return items;
}

// Concatenation and joining -----------------------------------------------------------------------

TEST(Concat, StorageFollowsTheCount) {
  Doc doc;
  const std::size_t commands = doc.data().commands.size();
  const auto none = doc.concat(std::vector<CommandRef<>>{});
  EXPECT_EQ(none.handle().raw(), 0x8000012Bu);
  EXPECT_EQ(doc.data().commands.size(), commands) << "no command for no items";

  const auto six = texts(doc, 6);
  EXPECT_TRUE(doc.concat(six).holds<SmallSpanCmd>());
  const auto seven = texts(doc, 7);
  const auto large = doc.concat(seven);
  EXPECT_TRUE(large.holds<LargeSpanCmd>());
  EXPECT_EQ(handles_of(large), handles_of(seven));
  EXPECT_EQ(std::get<LargeSpanCmd>(large.get()).handles.get_allocator().resource(), &doc.data().pool);

  const auto one = doc.concat({six[0]});
  EXPECT_NE(one.handle(), six[0].handle()) << "one item still makes a span";
  EXPECT_EQ(one.size(), 1u);
}

TEST(Concat, ReverseAndHandleItems) {
  Doc doc;
  const auto abc = texts(doc, 3);
  EXPECT_EQ(handles_of(doc.concat(abc, true)),
            (std::vector<CommandHandle>{abc[2].handle(), abc[1].handle(), abc[0].handle()}));
  const auto handles = handles_of(texts(doc, 8));
  const auto reversed = doc.concat(handles, true);
  EXPECT_EQ(handles_of(reversed), std::vector<CommandHandle>(handles.rbegin(), handles.rend()));
}

TEST(Join, InterleavesTheSeparatorInPlace) {
  Doc doc;
  const auto abc = texts(doc, 3);
  const auto s = doc.comma();
  const auto span = doc.concat(abc);
  const CommandRef<CommandSpan> other = span;
  const auto joined = doc.join(CommandRef<CommandSpan>(span), s);
  EXPECT_EQ(joined.handle(), span.handle());
  EXPECT_TRUE(joined.holds<SmallSpanCmd>());
  EXPECT_EQ(handles_of(other), (std::vector<CommandHandle>{abc[0].handle(), s.handle(), abc[1].handle(),
                                                           s.handle(), abc[2].handle()}))
      << "every reference sees the joined items";
  const auto trailing = doc.join(doc.concat(abc), s, true);
  EXPECT_TRUE(trailing.holds<SmallSpanCmd>());
  EXPECT_EQ(trailing.size(), 6u);
  EXPECT_EQ(trailing.back_handle(), s.handle());
}

TEST(Join, OutgrowingTheInlineSpanMakesAListAndRecyclesTheSpan) {
  Doc doc;
  const auto abcd = texts(doc, 4);
  const auto s = doc.comma();
  const auto span = doc.concat(abcd);
  const auto joined = doc.join(CommandRef<CommandSpan>(span), s);
  EXPECT_TRUE(joined.holds<LargeSpanCmd>());
  EXPECT_NE(joined.handle(), span.handle());
  EXPECT_EQ(handles_of(joined),
            (std::vector<CommandHandle>{abcd[0].handle(), s.handle(), abcd[1].handle(), s.handle(),
                                        abcd[2].handle(), s.handle(), abcd[3].handle()}));
  EXPECT_EQ(doc.concat({abcd[0], abcd[1]}).handle(), span.handle()) << "the old inline span is reused first";
  // A list grows in place.
  const auto longer = doc.join(doc.concat(texts(doc, 8)), s, true);
  EXPECT_EQ(longer.size(), 16u);
  EXPECT_EQ(longer.back_handle(), s.handle());
}

TEST(Join, EmptyAndSingleSpans) {
  Doc doc;
  const auto s = doc.comma();
  EXPECT_EQ(doc.join(doc.empty_span().cast<CommandSpan>(), s, true).handle(), static_handle(299));
  const auto a = doc.text("a");
  EXPECT_EQ(handles_of(doc.join(doc.concat({a}), s, true)),
            (std::vector<CommandHandle>{a.handle(), s.handle()}));
  EXPECT_EQ(handles_of(doc.join(doc.concat({a}), s)), (std::vector<CommandHandle>{a.handle()}));
  EXPECT_EQ(print_to_string(doc.join(texts(doc, 3), doc.comma())), "a,b,c");
}

TEST(Join, SixAndSevenItemsLayOutTheSame) {
  Builder b;
  const auto six = b.doc.concat(texts(b.doc, 6));
  auto items = texts(b.doc, 6);
  items.insert(items.begin(), b.doc.empty());
  const auto seven = b.doc.concat(items);
  EXPECT_TRUE(six.holds<SmallSpanCmd>());
  EXPECT_TRUE(seven.holds<LargeSpanCmd>());
  EXPECT_EQ(print_to_string(b.doc.group(six)), print_to_string(b.doc.group(seven)));
}

// Groups, alignment and labels ----------------------------------------------------------------------

TEST(Group, OptionsAndEmptyNames) {
  Doc doc;
  const auto child = doc.text("c");
  const auto plain = doc.group(child).cast<GroupCmd>();
  EXPECT_FALSE(plain.id().has_value());
  EXPECT_FALSE(plain.break_with().has_value());
  EXPECT_EQ(plain.should_break(), 0);
  EXPECT_EQ(std::get<GroupCmd>(plain.get()).expanded_states, child.handle());
  EXPECT_FALSE(doc.group(child, {.id = StringID("")}).cast<GroupCmd>().id().has_value())
      << "an empty name is no name";
  EXPECT_FALSE(doc.if_break(child, child, StringID("")).cast<IfBreakCmd>().group_id().has_value());
}

TEST(ConditionalGroup, StatesDecideItsShape) {
  Doc doc;
  const auto a = doc.text("a");
  const auto b = doc.text("b");
  const auto one = doc.conditional_group({a}).cast<GroupCmd>();
  EXPECT_FALSE(one.expanded_states().has_value());
  EXPECT_EQ(one.child().handle(), a.handle());

  const auto two = doc.conditional_group({a, b}).cast<GroupCmd>();
  EXPECT_EQ(two.child().handle(), a.handle());
  ASSERT_TRUE(two.expanded_states().has_value());
  EXPECT_EQ(handles_of(*two.expanded_states()), (std::vector<CommandHandle>{a.handle(), b.handle()}));

  const auto none = doc.conditional_group(std::vector<CommandRef<>>{}).cast<GroupCmd>();
  EXPECT_EQ(none.child().handle(), static_handle(299));
  EXPECT_FALSE(none.expanded_states().has_value());

  const auto from_handles =
      doc.conditional_group(std::vector<CommandHandle>{a.handle(), b.handle()}, {}, true).cast<GroupCmd>();
  EXPECT_EQ(from_handles.child().handle(), b.handle());
}

TEST(Align, DedentToRootIsAlignByTheSmallestAmount) {
  Doc doc;
  const auto child = doc.text("c");
  const auto& to_root = std::get<AlignCmd>(doc.dedent_to_root(child).get());
  EXPECT_EQ(to_root.value, INT32_MIN);
  EXPECT_EQ(to_root.kind, AlignKind::Spaces);
  EXPECT_EQ(std::get<AlignCmd>(doc.align(Tabs{2}, child).get()).kind, AlignKind::Tabs);
}

TEST(IndentToColumn, LevelsThenColumnsFromTheRoot) {
  Doc doc;
  const auto child = doc.text("c");
  const auto ten = doc.indent_to_column(child, 10, 4);
  const auto& outer = std::get<AlignCmd>(ten.get());
  EXPECT_EQ(outer.value, INT32_MIN);
  const auto first = ten.cast<AlignCmd>().child();
  ASSERT_TRUE(first.holds<IndentCmd>());
  const auto second = first.cast<IndentCmd>().child();
  ASSERT_TRUE(second.holds<IndentCmd>());
  const auto rest = second.cast<IndentCmd>().child();
  ASSERT_TRUE(rest.holds<AlignCmd>());
  EXPECT_EQ(std::get<Spaces>(rest.cast<AlignCmd>().amount()).n, 2);
  EXPECT_EQ(rest.cast<AlignCmd>().child().handle(), child.handle());

  const auto eight = doc.indent_to_column(child, 8, 4);
  EXPECT_EQ(eight.cast<AlignCmd>().child().cast<IndentCmd>().child().cast<IndentCmd>().child().handle(),
            child.handle());
  EXPECT_EQ(doc.indent_to_column(child, 0, 4).handle(), child.handle());
}

TEST(IndentToColumn, LevelWidthOutsideTheSignedRangeOrZeroThrows) {
  Doc doc;
  const auto child = doc.text("c");
  EXPECT_THROW(doc.indent_to_column(child, 4, 0x80000000u), gsl::narrowing_error);
  EXPECT_THROW(doc.indent_to_column(child, 4, 0), std::invalid_argument);
  EXPECT_EQ(doc.indent_to_column(child, -1, 0).handle(), child.handle()) << "nothing to indent";
}

TEST(Relabel, RebuildsBeneathTheLabel) {
  Doc doc;
  const auto c = doc.text("c");
  const auto label = doc.label(StringID("L"), c);
  const auto rebuilt = doc.relabel(label, [&doc](CommandRef<> inner) { return doc.indent(inner); });
  EXPECT_NE(rebuilt.handle(), label.handle());
  EXPECT_EQ(rebuilt.label_id(), StringID("L"));
  const auto inner = rebuilt.cast<LabelCmd>().child();
  ASSERT_TRUE(inner.holds<IndentCmd>());
  EXPECT_EQ(inner.cast<IndentCmd>().child().handle(), c.handle());
  EXPECT_EQ(label.cast<LabelCmd>().child().handle(), c.handle()) << "the old label is unchanged";
  const auto plain = doc.relabel(c, [&doc](CommandRef<> x) { return doc.group(x); });
  EXPECT_TRUE(plain.holds<GroupCmd>());
}

// Fills -----------------------------------------------------------------------------------------

TEST(FillAppend, OntoACommandThatIsNotAFill) {
  Doc doc;
  const auto x = doc.text("x");
  const auto ab = texts(doc, 2);
  const auto fill = doc.fill_append(x, ab);
  EXPECT_EQ(handles_of(fill.cast<FillCmd>().items()),
            (std::vector<CommandHandle>{x.handle(), ab[0].handle(), ab[1].handle()}));
  const auto from_empty = doc.fill_append(doc.empty_span(), ab, true);
  EXPECT_EQ(handles_of(from_empty.cast<FillCmd>().items()),
            (std::vector<CommandHandle>{ab[1].handle(), ab[0].handle()}));
}

TEST(FillAppend, GrowsAFillInPlaceOrOverAList) {
  Doc doc;
  const auto xy = texts(doc, 2);
  const auto fill = doc.fill(xy);
  EXPECT_EQ(doc.fill_append(fill, std::vector<CommandRef<>>{}).handle(), fill.handle());
  const auto three = texts(doc, 3);
  const auto grown = doc.fill_append(fill, {three[0]});
  EXPECT_EQ(grown.handle(), fill.handle());
  EXPECT_EQ(grown.cast<FillCmd>().items().size(), 3u);

  const auto five = texts(doc, 5);
  const auto small = doc.fill(xy);
  const CommandHandle small_span = small.cast<FillCmd>().items().handle();
  const auto large = doc.fill_append(small, five);
  EXPECT_EQ(large.handle(), small.handle()) << "the new fill takes the old fill's slot";
  const auto items = large.cast<FillCmd>().items();
  EXPECT_TRUE(items.holds<LargeSpanCmd>());
  EXPECT_EQ(items.size(), 7u);
  EXPECT_EQ(doc.concat({xy[0]}).handle(), small_span) << "the inline span was recycled";

  const auto more = doc.fill_append(large, five, true);
  EXPECT_EQ(more.handle(), large.handle());
  EXPECT_EQ(more.cast<FillCmd>().items().size(), 12u);
  EXPECT_EQ(more.cast<FillCmd>().items().back_handle(), five[0].handle());
}

TEST(FillAppend, EmptyFillGetsANewFill) {
  Doc doc;
  const auto empty_fill = doc.fill(std::vector<CommandRef<>>{});
  const auto ab = texts(doc, 2);
  const auto filled = doc.fill_append(empty_fill, ab);
  EXPECT_NE(filled.handle(), empty_fill.handle());
  EXPECT_EQ(filled.cast<FillCmd>().items().size(), 2u);
  EXPECT_TRUE(empty_fill.cast<FillCmd>().items().empty()) << "the target is left as it was";
}

// Span building ---------------------------------------------------------------------------------

TEST(BuildSpan, ShortListsAreInlineAndTheListIsReused) {
  Doc doc;
  const auto nothing = doc.build_span([](SpanBuilder&) {});
  EXPECT_EQ(nothing.handle(), static_handle(299));
  const auto& lists = doc.data().free_lists[alternative_index<LargeSpanCmd>()].handles;
  ASSERT_EQ(lists.size(), 1u);
  const CommandHandle list = lists.back();

  const auto abc = texts(doc, 3);
  const auto reversed = doc.build_span(
      [&abc](SpanBuilder& builder) {
        for (const auto& item : abc) {
          builder.push_back(item);
        }
      },
      true);
  EXPECT_TRUE(reversed.holds<SmallSpanCmd>());
  EXPECT_EQ(handles_of(reversed),
            (std::vector<CommandHandle>{abc[2].handle(), abc[1].handle(), abc[0].handle()}));
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists.back(), list) << "consecutive short calls use the same list";
}

TEST(BuildSpan, SixInlineSevenAsTheListItself) {
  Doc doc;
  const auto six = doc.build_span([&doc](SpanBuilder& builder) {
    for (const auto& item : texts(doc, 6)) {
      builder.push_back(item);
    }
  });
  EXPECT_TRUE(six.holds<SmallSpanCmd>());
  const CommandHandle list = doc.data().free_lists[alternative_index<LargeSpanCmd>()].handles.back();
  const auto items = texts(doc, 7);
  const auto seven = doc.build_span(
      [&items](SpanBuilder& builder) {
        for (const auto& item : items) {
          builder.push_back(item.handle());
        }
      },
      true);
  EXPECT_EQ(seven.handle(), list);
  EXPECT_TRUE(doc.data().free_lists[alternative_index<LargeSpanCmd>()].handles.empty());
  EXPECT_EQ(handles_of(seven).front(), items.back().handle());
}

TEST(BuildSpan, CallbacksMayBuildSpansOfTheirOwn) {
  Doc doc;
  const auto outer = doc.build_span([&doc](SpanBuilder& builder) {
    builder.push_back(doc.text("a"));
    builder.push_back(doc.build_span([&doc](SpanBuilder& inner) { inner.push_back(doc.text("b")); }));
    for (const auto& item : texts(doc, 6)) {
      builder.push_back(item);
    }
  });
  EXPECT_EQ(outer.size(), 8u);
  EXPECT_EQ(print_to_string(outer), "ababcdef");
}

TEST(BuildSpanDeathTest, ForeignReferencesAreRefused) {
  Doc doc;
  Doc other;
  const auto foreign = other.text("x");
  EXPECT_DEATH(doc.build_span([&foreign](SpanBuilder& builder) { builder.push_back(foreign); }),
               "cannot use references from other contexts");
}

TEST(JoinLines, SplitsAtLineFeedsAndJoinsWithLiteralLines) {
  Doc doc;
  const auto two = doc.join_lines("one\r\ntwo");
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[0].text(), "one");
  EXPECT_EQ(two[1].handle(), static_handle(293));
  EXPECT_EQ(two[2].text(), "two");
  const auto trailing = doc.join_lines("a\n");
  ASSERT_EQ(trailing.size(), 3u);
  EXPECT_EQ(trailing[2].text(), "");
  EXPECT_EQ(doc.join_lines("").handle(), static_handle(299));
  EXPECT_EQ(doc.join_lines("single").size(), 1u);
  EXPECT_EQ(print_to_string(doc.indent(doc.join_lines("x\n  y"))), "x\n  y");
}

}  // namespace
}  // namespace norvex::pprinter

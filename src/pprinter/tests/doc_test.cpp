#include "pprinter/doc.hpp"

#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "pprinter/print.hpp"
#include "pprinter/tests/support.hpp"

namespace norvex::pprinter {
namespace {

using testing::Builder;

std::uint32_t live_handles(const StringID& id) { return id.entry()->handles.load(); }

// Handles and validity ------------------------------------------------------------------------

TEST(CommandHandle, PacksTheStaticFlagIntoBit31) {
  EXPECT_EQ(static_handle(299).raw(), 0x8000012Bu);
  EXPECT_EQ(CommandHandle(7, false).raw(), 7u);
  EXPECT_EQ(CommandHandle::from_raw(0x8000012Bu), static_handle(299));
  EXPECT_EQ(CommandHandle(0xFFFFFFFFu, false).raw(), 0x7FFFFFFFu) << "the index keeps 31 bits";
}

TEST(Doc, ValidityOfStaticAndRuntimeHandles) {
  Doc doc;
  EXPECT_TRUE(doc.is_valid(CommandHandle::from_raw(0x8000012Bu)));
  EXPECT_FALSE(doc.is_valid(static_handle(300)));
  EXPECT_FALSE(doc.is_valid(CommandHandle(0, false)));
  const auto text = doc.text("a");
  EXPECT_TRUE(doc.is_valid(text.handle()));
  EXPECT_FALSE(doc.is_valid(CommandHandle(1, false))) << "equal to the number of commands";
  EXPECT_FALSE(doc.try_resolve(CommandHandle(1, false)).has_value());
  EXPECT_EQ(doc.try_get(CommandHandle(1, false)), nullptr);
  ASSERT_TRUE(doc.try_resolve(text.handle()).has_value());
  EXPECT_EQ(doc.try_get(text.handle()), &text.get());
}

TEST(Doc, HandlesDoNotRecordTheirDocument) {
  Doc first;
  Doc second;
  const auto a = first.text("a");
  const auto b = second.text("b");
  ASSERT_EQ(a.handle(), b.handle());
  EXPECT_EQ(command_text(first.get(a.handle())), "a");
  EXPECT_EQ(command_text(second.get(a.handle())), "b");
}

TEST(Doc, CopiesShareTheDataAndTheLastReleaseDestroysIt) {
  const StringID id("doc-test-lifetime");
  const std::uint32_t before = live_handles(id);
  std::optional<CommandRef<>> kept;
  {
    Doc doc;
    Doc copy = doc;
    EXPECT_TRUE(copy == doc);
    kept = doc.group(doc.text("x"), {.id = id});
    Doc moved = std::move(copy);
    EXPECT_TRUE(moved == doc);
    EXPECT_EQ(live_handles(id), before + 1);
  }
  // The reference keeps its document alive.
  EXPECT_EQ(kept->cast<GroupCmd>().id(), id);
  EXPECT_EQ(live_handles(id), before + 1);
  kept.reset();
  EXPECT_EQ(live_handles(id), before);
}

TEST(Doc, DestroyingADocumentOfSeveralChunksReleasesEveryIdentifier) {
  const StringID id("doc-test-chunks");
  const std::uint32_t before = live_handles(id);
  {
    Doc doc;
    for (int i = 0; i < 1200; ++i) {
      (void)doc.label(id, doc.text(std::string(40, 'x')));
    }
    EXPECT_EQ(doc.data().commands.chunk_count(), 5u);
    EXPECT_EQ(live_handles(id), before + 1200);
  }
  EXPECT_EQ(live_handles(id), before);
}

TEST(Doc, CommandsNeverMoveWhenASecondChunkOpens) {
  Doc doc;
  const auto first = doc.text("first");
  const Command* address = &first.get();
  for (int i = 1; i < 512; ++i) {
    (void)doc.text("x");
  }
  EXPECT_EQ(doc.data().commands.chunk_count(), 1u);
  const auto at512 = doc.text("last");
  EXPECT_EQ(at512.handle().index(), 512u);
  EXPECT_EQ(doc.data().commands.chunk_count(), 2u);
  EXPECT_EQ(&first.get(), address);
  EXPECT_EQ(first.text(), "first");
}

// Creation and recycling ------------------------------------------------------------------------

TEST(Doc, RecycledSlotIsReusedByItsAlternativeOnly) {
  Doc doc;
  const auto child = doc.text("child");
  const CommandRef<> old_group = doc.group(child);
  doc.recycle(old_group.handle());
  const CommandRef<> indent = doc.indent(child);
  EXPECT_NE(indent.handle(), old_group.handle()) << "free lists are per alternative";
  EXPECT_TRUE(old_group.holds<GroupCmd>()) << "the recycled command keeps its payload";
  const CommandRef<> new_group = doc.group(doc.text("other"), {.id = StringID("new")});
  EXPECT_EQ(new_group.handle(), old_group.handle());
  EXPECT_EQ(old_group.cast<GroupCmd>().id(), StringID("new")) << "earlier references read the new payload";
}

TEST(Doc, RecycleOfAnInvalidHandleIsIgnored) {
  Doc doc;
  doc.recycle(CommandHandle(3, false));
  doc.recycle(static_handle(300));
  for (const auto& free_list : doc.data().free_lists) {
    EXPECT_TRUE(free_list.handles.empty());
  }
}

TEST(Doc, WholeCommandsAndCopiesFollowTheCreationRule) {
  Doc doc;
  const auto text = doc.text("copied");
  doc.recycle(doc.text("recycled").handle());
  const CommandHandle copy = doc.data().emplace_copy(text.get());
  EXPECT_EQ(copy, CommandHandle(1, false)) << "the recycled text's slot";
  EXPECT_EQ(command_text(doc.get(copy)), "copied");
  const CommandHandle line = doc.data().emplace(Command(LineCmd{LineKind::Line, false}));
  EXPECT_EQ(line, CommandHandle(2, false));
  EXPECT_TRUE(holds<LineCmd>(doc.get(line)));
}

TEST(Doc, FreeListsAreLastInFirstOut) {
  Doc doc;
  const auto a = doc.text("a");
  const auto b = doc.text("b");
  doc.recycle(a.handle());
  doc.recycle(b.handle());
  EXPECT_EQ(doc.text("c").handle(), b.handle());
  EXPECT_EQ(doc.text("d").handle(), a.handle());
}

TEST(Doc, CommandsMadeWhilePrintingReserveRoomToBeRecycled) {
  Doc doc;
  const auto child = doc.text("x");
  std::vector<std::size_t> capacities;
  {
    detail::PrintGuard guard(doc);
    EXPECT_EQ(guard.mark(), 1u);
    for (int i = 0; i < 5; ++i) {
      (void)doc.group(child);
      capacities.push_back(doc.data().free_lists[alternative_index<GroupCmd>()].handles.capacity());
    }
    EXPECT_EQ(doc.data().free_lists[alternative_index<GroupCmd>()].created_while_printing, 5u);
  }
  EXPECT_GE(capacities[0], 1u);
  EXPECT_GE(capacities[1], 2u);
  EXPECT_GE(capacities[2], 4u);
  EXPECT_GE(capacities[4], 8u);
  const auto& groups = doc.data().free_lists[alternative_index<GroupCmd>()];
  EXPECT_EQ(groups.handles.size(), 5u) << "the end of the run recycled them";
  EXPECT_EQ(groups.created_while_printing, 0u);
  EXPECT_FALSE(doc.data().printing.load());
}

TEST(Doc, SlotsBorrowedByAPrintRunStayOnTheFreeList) {
  Doc doc;
  const auto child = doc.text("x");
  const auto g1 = doc.group(child);
  const auto g2 = doc.group(child);
  const auto g3 = doc.group(child);
  doc.recycle(g1.handle());
  doc.recycle(g2.handle());
  std::vector<CommandHandle> made;
  {
    detail::PrintGuard guard(doc);
    made.push_back(doc.group(child).handle());
    doc.recycle(g3.handle());  // goes below the borrowed slot
    made.push_back(doc.group(child).handle());
    made.push_back(doc.group(child).handle());
    made.push_back(doc.group(child).handle());
  }
  EXPECT_EQ(made,
            (std::vector<CommandHandle>{g2.handle(), g3.handle(), g1.handle(), CommandHandle(4, false)}));
  EXPECT_EQ(
      doc.data().free_lists[alternative_index<GroupCmd>()].handles,
      (std::pmr::vector<CommandHandle>{g1.handle(), g3.handle(), g2.handle(), CommandHandle(4, false)}));
  // Outside a run, slots are taken again.
  EXPECT_EQ(doc.group(child).handle(), CommandHandle(4, false));
  EXPECT_EQ(doc.data().free_lists[alternative_index<GroupCmd>()].handles.size(), 3u);
}

TEST(Doc, ClearDestroysEveryCommandAndEmptiesTheFreeLists) {
  const StringID id("doc-test-clear");
  const std::uint32_t before = live_handles(id);
  Doc doc;
  const auto labelled = doc.label(id, doc.text("x"));
  doc.recycle(labelled.handle());
  doc.clear();
  EXPECT_EQ(doc.data().commands.size(), 0u);
  EXPECT_EQ(live_handles(id), before);
  for (const auto& free_list : doc.data().free_lists) {
    EXPECT_TRUE(free_list.handles.empty());
  }
  EXPECT_FALSE(doc.is_valid(labelled.handle()));
  EXPECT_EQ(doc.text("again").handle().index(), 0u);
}

// Typed references ------------------------------------------------------------------------------

TEST(CommandRef, TypedAccessorsReadThePayload) {
  Builder b;
  const auto child = b.t("child");
  const auto group =
      b.doc.group(child, {.id = StringID("g"), .break_with = StringID("h"), .should_break = true});
  const auto typed = group.cast<GroupCmd>();
  EXPECT_EQ(typed.id(), StringID("g"));
  EXPECT_EQ(typed.break_with(), StringID("h"));
  EXPECT_EQ(typed.should_break(), 1);
  EXPECT_EQ(typed.child().handle(), child.handle());
  EXPECT_FALSE(typed.expanded_states().has_value());
  EXPECT_EQ(group.index(), 3);

  const auto if_break = b.doc.if_break(b.t("b"), b.t("f")).cast<IfBreakCmd>();
  EXPECT_EQ(if_break.break_contents().text(), "b");
  EXPECT_EQ(if_break.flat_contents().text(), "f");
  EXPECT_FALSE(if_break.group_id().has_value());

  const auto indent_if_break = b.doc.indent_if_break(child, StringID(""), true).cast<IndentIfBreakCmd>();
  EXPECT_EQ(indent_if_break.group_id(), StringID(""));
  EXPECT_TRUE(indent_if_break.negate());

  const auto line = b.doc.hardline().cast<LineCmd>();
  EXPECT_EQ(line.kind(), LineKind::Hard);
  EXPECT_TRUE(line.propagates_break());
  EXPECT_FALSE(b.doc.hardline_without_break_parent().cast<LineCmd>().propagates_break());

  const auto label = b.doc.label(StringID("tag"), child);
  EXPECT_EQ(label.label_id(), StringID("tag"));
  EXPECT_EQ(label.cast<LabelCmd>().label(), StringID("tag"));
  EXPECT_FALSE(child.label_id().has_value());
}

TEST(CommandRef, AlignAmountFollowsTheKind) {
  Builder b;
  const auto child = b.t("c");
  EXPECT_EQ(std::get<Spaces>(b.doc.align(Spaces{3}, child).cast<AlignCmd>().amount()).n, 3);
  EXPECT_EQ(std::get<Tabs>(b.doc.align(Tabs{2}, child).cast<AlignCmd>().amount()).n, 2);
  const auto owned = b.doc.text("> ");
  const auto amount = b.doc.align(owned, child).cast<AlignCmd>().amount();
  EXPECT_EQ(std::get<CommandRef<TextCmd>>(amount).handle(), owned.handle());
  const auto fixed = b.doc.static_text("| ");
  EXPECT_EQ(std::get<CommandRef<StaticAsciiText>>(b.doc.align(fixed, child).cast<AlignCmd>().amount()).text(),
            "| ");
}

TEST(CommandRef, InnerAndChildrenOfEachKind) {
  Builder b;
  const auto child = b.t("c");
  EXPECT_EQ(b.doc.indent(child).inner().handle(), child.handle());
  EXPECT_EQ(b.doc.align(Spaces{1}, child).inner().handle(), child.handle());
  const auto group = b.doc.group(child);
  EXPECT_EQ(group.inner().handle(), group.handle()) << "only indent, dedent and align have an inner";
  const auto if_break = b.doc.if_break(child, b.doc.space());
  EXPECT_EQ(if_break.child_count(), 2u);
  EXPECT_EQ(if_break.child_handle(1), b.doc.space().handle());
  EXPECT_FALSE(if_break.child_handle(2).has_value());
  EXPECT_EQ(b.doc.hardline().child_count(), 0u);
  const auto states = b.doc.conditional_group({child, b.doc.space()});
  EXPECT_EQ(states.child_handle(0), child.handle());
  EXPECT_TRUE(states.child_handle(0, GroupChildren::ExpandedStates)->is_static() == false);
  EXPECT_NE(states.child_handle(0, GroupChildren::ExpandedStates), child.handle());
  ASSERT_TRUE(states.child_ref(0).has_value());
  EXPECT_EQ(states.child_ref(0)->text(), "c");
}

TEST(CommandRef, SpanAccessors) {
  Builder b;
  const auto span = b.doc.concat({b.t("a"), b.t("b")});
  EXPECT_EQ(span.size(), 2u);
  EXPECT_EQ(span[1].text(), "b");
  EXPECT_EQ(span.front().text(), "a");
  EXPECT_EQ(span.back().text(), "b");
  EXPECT_FALSE(span.at(2).has_value());
  std::string joined;
  for (const CommandRef<> item : span.children()) {
    joined += item.text();
  }
  EXPECT_EQ(joined, "ab");
  const auto empty = b.doc.empty_span().cast<CommandSpan>();
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(empty.handles().empty());
}

TEST(CommandRef, TextWidthIsMeasuredOnceAndCached) {
  Doc doc;
  const auto text = doc.text(
      "\xe4\xbd\xa0"
      "a");
  const auto& payload = std::get<TextCmd>(text.get());
  EXPECT_EQ(payload.width.load(), -1);
  EXPECT_EQ(text.width(), 3);
  EXPECT_EQ(payload.width.load(), 3);
  payload.width.store(42);  // a stored value is never measured again
  EXPECT_EQ(text.width(), 42);
  EXPECT_EQ(doc.static_text("abc").width(), 3);
}

TEST(Doc, TextKeepsItsOwnCopy) {
  Doc doc;
  std::string buffer = "before";
  const auto text = doc.text(buffer);
  buffer = "after!";
  EXPECT_EQ(text.text(), "before");
  EXPECT_EQ(std::get<TextCmd>(text.get()).text.get_allocator().resource(), &doc.data().pool);
}

// Static commands -------------------------------------------------------------------------------

TEST(StaticCommands, OneByteTextsSitAtTheSignedValuePlus128) {
  Doc doc;
  const std::pair<char, std::uint32_t> cases[] = {{'(', 168},    {'A', 193},  {'\x80', 0},
                                                  {'\xFF', 127}, {'\0', 128}, {'~', 254}};
  for (const auto& [c, index] : cases) {
    const CommandRef<> ref = doc.character(c);
    EXPECT_EQ(ref.handle(), static_handle(index)) << static_cast<int>(c);
    EXPECT_EQ(ref.text(), std::string_view(&c, 1));
  }
  EXPECT_EQ(doc.data().commands.size(), 0u) << "static commands cost no storage";
}

TEST(StaticCommands, TheByte7FGetsATextOfItsOwn) {
  Doc doc;
  const CommandRef<> del = doc.character('\x7F');
  EXPECT_FALSE(del.handle().is_static());
  EXPECT_EQ(del.text(), "\x7F");
  EXPECT_EQ(static_commands()[255].index(), alternative_index<StaticAsciiText>());
  EXPECT_EQ(command_text(static_commands()[255]), "(");
}

TEST(StaticCommands, NamedAccessorsReturnTheirEntries) {
  Doc doc;
  const std::pair<CommandRef<>, std::string_view> texts[] = {
      {doc.lparen(), "("},       {doc.rparen(), ")"},       {doc.lbracket(), "["},
      {doc.rbracket(), "]"},     {doc.lbrace(), "{"},       {doc.rbrace(), "}"},
      {doc.langle(), "<"},       {doc.rangle(), ">"},       {doc.dot(), "."},
      {doc.comma(), ","},        {doc.colon(), ":"},        {doc.semicolon(), ";"},
      {doc.tilde(), "~"},        {doc.space(), " "},        {doc.tab(), "\t"},
      {doc.lf(), "\n"},          {doc.crlf(), "\r\n"},      {doc.double_colon(), "::"},
      {doc.empty(), ""},         {doc.true_text(), "true"}, {doc.false_text(), "false"},
      {doc.null_text(), "null"},
  };
  for (const auto& [ref, text] : texts) {
    EXPECT_TRUE(ref.handle().is_static());
    EXPECT_EQ(ref.text(), text);
  }
  // Punctuation comes from the one-byte part, not from the fixed texts of the same characters.
  EXPECT_EQ(doc.lparen().handle(), static_handle(168));
  EXPECT_EQ(doc.space().handle(), static_handle(160));
  EXPECT_NE(static_handle(273), doc.space().handle());
  EXPECT_EQ(command_text(static_commands()[273]), " ");
  EXPECT_EQ(doc.empty().handle(), static_handle(272));
  EXPECT_EQ(command_width(doc.empty().get()), 0);
  EXPECT_EQ(doc.empty_span().child_count(), 0u);

  const std::pair<CommentToken, std::string_view> tokens[] = {
      {CommentToken::TwoSpaces, "  "},
      {CommentToken::ThreeSpaces, "   "},
      {CommentToken::Slash, "/"},
      {CommentToken::DoubleSlash, "//"},
      {CommentToken::TripleSlash, "///"},
      {CommentToken::SlashStar, "/*"},
      {CommentToken::SlashDoubleStar, "/**"},
      {CommentToken::SpaceStar, " *"},
      {CommentToken::StarSlash, "*/"},
      {CommentToken::EndStarSlash, "*/"},
      {CommentToken::DoubleSlashStar, "//*"},
      {CommentToken::DoubleSlashDoubleStar, "//**"},
      {CommentToken::TwoSpacesStar, "  *"},
  };
  for (const auto& [token, text] : tokens) {
    EXPECT_EQ(doc.comment_token(token).text(), text);
  }
  EXPECT_EQ(doc.comment_token(CommentToken::StarSlash).handle(),
            doc.comment_token(CommentToken::EndStarSlash).handle());

  const std::pair<CommandRef<>, std::uint32_t> layout[] = {
      {doc.line_suffix_boundary(), 289},
      {doc.break_parent(), 290},
      {doc.trim(), 291},
      {doc.hardline_without_break_parent(), 292},
      {doc.literalline_without_break_parent(), 293},
      {doc.line(), 294},
      {doc.softline(), 295},
      {doc.hardline(), 296},
      {doc.literalline(), 297},
      {doc.cursor(), 298},
      {doc.empty_span(), 299},
  };
  for (const auto& [ref, index] : layout) {
    EXPECT_EQ(ref.handle(), static_handle(index));
  }
  EXPECT_EQ(doc.literalline().cast<LineCmd>().kind(), LineKind::Literal);
  EXPECT_EQ(doc.softline().cast<LineCmd>().kind(), LineKind::Soft);
}

// Value semantics of commands ---------------------------------------------------------------------

TEST(CommandValue, CopyOfAnOwnedTextLivesOnTheDefaultResource) {
  Doc doc;
  const auto text = doc.text(std::string(64, 'x'));
  (void)text.width();
  const Command copy = text.get();
  const auto& copied = std::get<TextCmd>(copy);
  EXPECT_EQ(std::string_view(copied.text), std::string(64, 'x'));
  EXPECT_EQ(copied.text.get_allocator().resource(), std::pmr::get_default_resource());
  EXPECT_NE(copied.text.data(), std::get<TextCmd>(text.get()).text.data());
  EXPECT_EQ(copied.width.load(), 64);
}

// GCC 12 reports a bound violation inside the inlined move of a heap-allocated string that
// cannot happen (the short-string branch is not taken).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
TEST(CommandValue, MovesLeaveTheSourceEmpty) {
  std::pmr::monotonic_buffer_resource resource;
  Command text = TextCmd(std::pmr::string(64, 'y', &resource));
  const Command moved_text = std::move(text);
  EXPECT_TRUE(std::get<TextCmd>(text).text.empty());
  EXPECT_EQ(std::get<TextCmd>(moved_text).text.get_allocator().resource(), &resource);

  Command list = LargeSpanCmd(std::pmr::vector<CommandHandle>(7, CommandHandle(), &resource));
  const Command moved_list = std::move(list);
  EXPECT_EQ(std::get<LargeSpanCmd>(list).handles.capacity(), 0u);
  EXPECT_EQ(std::get<LargeSpanCmd>(moved_list).handles.size(), 7u);

  Command span = SmallSpanCmd(SmallSpanCmd::Handles{CommandHandle(1, false), CommandHandle(2, false)});
  const Command moved_span = std::move(span);
  EXPECT_TRUE(std::get<SmallSpanCmd>(span).handles.empty());
  EXPECT_EQ(std::get<SmallSpanCmd>(moved_span).handles.size(), 2u);
}

#pragma GCC diagnostic pop

TEST(CommandValue, MovedGroupKeepsItsIdentifiersUntilDestroyed) {
  const StringID id("command-value-move");
  const std::uint32_t before = live_handles(id);
  {
    Command group = GroupCmd{id, CommandHandle(), CommandHandle(), id, 0, false};
    EXPECT_EQ(live_handles(id), before + 2);
    const Command moved = std::move(group);
    EXPECT_EQ(live_handles(id), before + 4);
    EXPECT_EQ(std::get<GroupCmd>(group).id, id);
  }
  EXPECT_EQ(live_handles(id), before);
}

TEST(CommandValue, SwapOfDifferentAlternativesExchangesThem) {
  Doc doc;
  const auto text = doc.text("kept text");
  Command& slot = doc.data().get_runtime(text.handle());
  (void)text.width();
  Command line = LineCmd{LineKind::Soft, true};
  using std::swap;
  swap(slot, line);
  ASSERT_TRUE(std::holds_alternative<LineCmd>(slot));
  EXPECT_EQ(std::get<LineCmd>(slot).kind, LineKind::Soft);
  const auto& moved = std::get<TextCmd>(line);
  EXPECT_EQ(moved.text, "kept text");
  EXPECT_EQ(moved.width.load(), 9);
  EXPECT_EQ(moved.text.get_allocator().resource(), &doc.data().pool);
  swap(slot, line);  // back, so that the document's text returns to its own pool
}

TEST(CommandValue, SwapOfTwoInlineSpansExchangesCountsAndOrder) {
  const auto h = [](std::uint32_t i) { return CommandHandle(i, false); };
  Command two = SmallSpanCmd(SmallSpanCmd::Handles{h(1), h(2)});
  Command five = SmallSpanCmd(SmallSpanCmd::Handles{h(11), h(12), h(13), h(14), h(15)});
  using std::swap;
  swap(two, five);
  const auto& now_five = std::get<SmallSpanCmd>(two).handles;
  const auto& now_two = std::get<SmallSpanCmd>(five).handles;
  EXPECT_EQ(std::vector<CommandHandle>(now_five.begin(), now_five.end()),
            (std::vector<CommandHandle>{h(11), h(12), h(13), h(14), h(15)}));
  EXPECT_EQ(std::vector<CommandHandle>(now_two.begin(), now_two.end()),
            (std::vector<CommandHandle>{h(1), h(2)}));
}

TEST(CommandValue, SwapOfTwoTextsKeepsEachResource) {
  std::pmr::monotonic_buffer_resource left_resource;
  std::pmr::monotonic_buffer_resource right_resource;
  TextCmd left(std::pmr::string("left", &left_resource));
  TextCmd right(std::pmr::string("right", &right_resource));
  right.width.store(5);
  swap(left, right);
  EXPECT_EQ(left.text, "right");
  EXPECT_EQ(left.width.load(), 5);
  EXPECT_EQ(right.width.load(), TextCmd::unmeasured);
  EXPECT_EQ(left.text.get_allocator().resource(), &left_resource);
}

TEST(CommandValue, InlineSpanCopyBeyondSixRaisesBoostBadAlloc) {
  SmallSpanCmd span;
  span.handles.resize(6);
  try {
    span.handles.push_back(CommandHandle());
    FAIL() << "an inline span holds at most six handles";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "boost::container::bad_alloc thrown");
  }
}

// Contract failures -------------------------------------------------------------------------------

TEST(DocDeathTest, ReferencesFromAnotherDocumentAreRefused) {
  Doc first;
  Doc second;
  const auto foreign = second.text("x");
  EXPECT_DEATH(
      first.indent(foreign),
      "Postcondition failed: command.ctx_.data_ == data_.*Logic error: cannot use references from other "
      "contexts!");
  EXPECT_DEATH(
      first.concat({first.text("a"), foreign}),
      "std::ranges::all_of\\(commands, \\[this\\]\\(auto const &command\\) \\{ return "
      "command.ctx_.data_ == this->data_; \\}\\).*Logic error: cannot use references from other contexts!");
  // The builders that once took any reference check theirs as well.
  EXPECT_DEATH(first.if_break(foreign, first.space()),
               "Logic error: cannot use references from other contexts!");
  EXPECT_DEATH(first.indent_if_break(foreign, StringID("g")), "cannot use references from other contexts");
  EXPECT_DEATH(first.line_suffix(foreign), "cannot use references from other contexts");
  EXPECT_DEATH(first.label(StringID("l"), foreign), "cannot use references from other contexts");
}

TEST(DocDeathTest, InvalidHandlesAreRefused) {
  Doc doc;
  (void)doc.text("a");
  EXPECT_DEATH(
      doc.concat(std::vector<CommandHandle>{CommandHandle(0, false), CommandHandle(9, false)}),
      "std::ranges::all_of\\(commands, \\[this\\]\\(auto handle\\) \\{ return this->is_valid\\(handle\\); "
      "\\}\\).*An invalid handle was passed!");
  EXPECT_DEATH(CommandHandle(9, false).resolve(doc), "Postcondition failed: ctx.is_valid\\(\\*this\\)");
  EXPECT_DEATH((void)doc.get(static_handle(300)),
               "Postcondition failed: handle.index_ < static_commands\\(\\).size\\(\\) && !runtime_only");
  EXPECT_DEATH((void)doc.get(CommandHandle(5, false)),
               "Postcondition failed: handle.index_ < commands.size\\(\\)");
  EXPECT_DEATH(doc.recycle(static_handle(10)),
               "handle.index_ < static_commands\\(\\).size\\(\\) && !runtime_only");
}

TEST(DocDeathTest, AccessThroughAnInvalidatedReferenceFails) {
  Doc doc;
  const auto group = doc.group(doc.text("x")).cast<GroupCmd>();
  doc.recycle(group.handle());
  (void)doc.group(doc.text("y"));  // reuses the slot as a group again: still readable
  EXPECT_FALSE(group.id().has_value());
  // After a clear the slot holds whatever is made there next.
  doc.clear();
  (void)doc.text("a");
  (void)doc.text("b");
  (void)doc.text("c");
  EXPECT_DEATH(
      (void)group.id(),
      "Postcondition failed: index == command->index\\(\\).*Attempting to access invalidated value, 3 != 15");
}

TEST(DocDeathTest, FailedCastsAndSpanAccess) {
  Doc doc;
  const auto text = doc.text("x");
  EXPECT_DEATH((void)CommandRef<>(text).cast<GroupCmd>(),
               "Postcondition failed: self.template holds<T>\\(\\)");
  EXPECT_DEATH((void)doc.empty_span().cast<CommandSpan>().front_handle(),
               "Postcondition failed: !span.empty\\(\\)");
  const auto span = doc.concat({text, text});
  EXPECT_DEATH((void)span[2], "Postcondition failed: i < \\(\\*this\\).size\\(\\)");
  doc.data().get_runtime(span.handle()).emplace<TrimCmd>();
  EXPECT_DEATH((void)span.handles(), "Postcondition failed: large != nullptr");
  const auto align = doc.align(Spaces{1}, text);
  std::get<AlignCmd>(doc.data().get_runtime(align.handle())) =
      AlignCmd{static_cast<std::int32_t>(doc.space().handle().raw()), AlignKind::Text, text.handle()};
  EXPECT_EQ(std::get<CommandRef<StaticAsciiText>>(align.cast<AlignCmd>().amount()).text(), " ");
  std::get<AlignCmd>(doc.data().get_runtime(align.handle())).value =
      static_cast<std::int32_t>(doc.hardline().handle().raw());
  EXPECT_DEATH((void)align.cast<AlignCmd>().amount(), "Postcondition failed: self.template holds<T>\\(\\)");
}

}  // namespace
}  // namespace norvex::pprinter

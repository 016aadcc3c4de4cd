// What linking records: segment and reference states, link words, document references and back-link
// messages, the per-step entry points, the linking loop's stop and skip rules, and the internal errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>

#include "basic_parser/source_file_builder.hpp"
#include "sysml.linker/tests/link_fixture.hpp"

namespace norvex::sysml::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const Reference& reference_at(const BasicDocument& document, std::uint32_t i) {
  return document.parse_result()->references.at(i);
}
const ReferenceSegment& segment_at(const BasicDocument& document, std::uint32_t i) {
  return document.parse_result()->segments.at(i);
}
ApplyInfo apply_info(const BasicDocument& document, std::uint32_t i) {
  const Reference& reference = reference_at(document, i);
  return ApplyInfo{reference.field, reference.kind, ReferenceID{i}};
}

class BookkeepingTest : public LinkTest {
 protected:
  CollectedDiagnostics diagnostics;
};

TEST_F(BookkeepingTest, CrossDocumentSegmentsAndApplicationsHoldDocumentReferences) {
  auto& lib = add("memory://lib.sysml", "package Lib { part def W; }");
  auto& user = add("memory://user.sysml", "part x : Lib::W;");
  settle();
  const Reference& reference = reference_at(user, 0);
  ASSERT_EQ(reference.end_segment - reference.first_segment, 2u);
  const auto lib_count = lib.use_count();
  const auto user_count = user.use_count();
  const auto scope = BasicLinker::reference_scope(user, ReferenceID{0});
  ASSERT_TRUE(scope);
  EXPECT_EQ(static_cast<Types>(scope->type), Types::FeatureTyping);

  // First segment: one reference on the target document, one on this document for the message.
  auto first = linker.resolve_first_segment(diagnostics.reporter(), *scope, user,
                                            BasicLinker::segment_view(user, ReferenceSegmentID{0}));
  ASSERT_TRUE(first);
  EXPECT_EQ(static_cast<Types>(first->type), Types::OwningMembership);
  EXPECT_EQ(lib.use_count(), lib_count + 1);
  EXPECT_EQ(user.use_count(), user_count + 1);
  EXPECT_FALSE(lib.messages().empty());
  EXPECT_TRUE(segment_at(user, 0).link.is_counted());
  EXPECT_EQ(segment_at(user, 0).target, first->node);
  EXPECT_EQ(LookupAnnotation::from(*segment_at(user, 0).link.payload()), (LookupAnnotation{1, 1, 0}));
  settle();
  EXPECT_EQ(user.use_count(), user_count);
  EXPECT_EQ(lib.incoming_references(user), 1u);
  EXPECT_TRUE(reference_at(user, 0).not_attempted());

  auto next = linker.resolve_next_segment(diagnostics.reporter(), *first, user,
                                          BasicLinker::segment_view(user, ReferenceSegmentID{1}));
  ASSERT_TRUE(next);
  EXPECT_EQ(lib.use_count(), lib_count + 2);
  settle();

  // The application takes one more on the element's document; the model's own link of the end comes on top.
  auto applied = linker.finish_reference(diagnostics.reporter(), user, ReferenceTarget{*scope, *next},
                                         apply_info(user, 0));
  ASSERT_TRUE(applied);
  EXPECT_EQ(fmt::format("{}", static_cast<const Element&>(*applied)), "Lib::W");
  EXPECT_EQ(reference_at(user, 0).target(), applied.get());
  settle();
  const auto linked_count = lib.use_count();
  EXPECT_GE(linked_count, lib_count + 3);
  EXPECT_THAT(diagnostics.lines, IsEmpty());

  // Unlinking gives back exactly what the reference table holds: two segments and the application.
  linker.unlink_references(user);
  EXPECT_EQ(lib.use_count(), linked_count - 3);
  EXPECT_TRUE(reference_at(user, 0).not_attempted());
  for (std::uint32_t i : {0u, 1u}) {
    EXPECT_EQ(segment_at(user, i).target, nullptr);
    EXPECT_TRUE(segment_at(user, i).link.is_detached());
    EXPECT_EQ(LookupAnnotation::from(*segment_at(user, i).link.payload()), (LookupAnnotation{1, 1, 0}));
  }
  settle();
  EXPECT_EQ(lib.incoming_references(user), linked_count - lib_count - 3);
}

TEST_F(BookkeepingTest, SameDocumentResultsTakeNoReferences) {
  auto& user = add("memory://user.sysml", "part def L; part y : L;");
  settle();
  const auto count = user.use_count();
  const auto scope = *BasicLinker::reference_scope(user, ReferenceID{0});
  auto first = linker.resolve_first_segment(diagnostics.reporter(), scope, user,
                                            BasicLinker::segment_view(user, ReferenceSegmentID{0}));
  ASSERT_TRUE(first);
  EXPECT_EQ(user.use_count(), count);
  EXPECT_TRUE(user.messages().empty());
  EXPECT_TRUE(segment_at(user, 0).link.is_counted());
  // The model relinks the end away from its placeholder, which changes the placeholders' hold on this
  // document; the reference table holds nothing that unlinking would give back.
  ASSERT_TRUE(linker.finish_reference(diagnostics.reporter(), user, ReferenceTarget{scope, *first},
                                      apply_info(user, 0)));
  settle();
  const auto applied = user.use_count();
  linker.unlink_references(user);
  EXPECT_EQ(user.use_count(), applied);
  EXPECT_TRUE(user.messages().empty());
}

TEST_F(BookkeepingTest, UntrackedTargetDocumentsGetNoMessages) {
  auto& lib = add("memory://lib.sysml", "package Lib { part def W; }", DocumentTier::StandardLibrary,
                  ReferenceTracking::Untracked);
  auto& user = add("memory://user.sysml", "part x : Lib::W;");
  settle();
  const auto lib_count = lib.use_count();
  const auto user_count = user.use_count();
  auto scope = BasicLinker::reference_scope(user, ReferenceID{0});
  ASSERT_TRUE(linker.resolve_first_segment(diagnostics.reporter(), *scope, user,
                                           BasicLinker::segment_view(user, ReferenceSegmentID{0})));
  EXPECT_TRUE(segment_at(user, 0).link.is_untracked());
  EXPECT_TRUE(lib.messages().empty());
  EXPECT_EQ(lib.use_count(), lib_count + 1);
  EXPECT_EQ(user.use_count(), user_count);
  linker.unlink_references(user);
  EXPECT_EQ(lib.use_count(), lib_count);
}

TEST_F(BookkeepingTest, TheLoopSkipsAttemptedReferencesAndStops) {
  auto& user = add("memory://user.sysml", "part def L; part a : L; part b : Missing; part c : L;");
  std::stop_source stop;
  stop.request_stop();
  CollectedDiagnostics stopped;
  linker.link_references(stopped.reporter(), user, stop.get_token());
  EXPECT_THAT(stopped.lines, IsEmpty());
  EXPECT_THAT(outcomes(user), ElementsAre("L not attempted", "Missing not attempted", "L not attempted"));

  EXPECT_THAT(link(user), ElementsAre("1:34 reference-error: No Type named 'Missing' found."));
  const auto linked = outcomes(user);
  EXPECT_THAT(linked, ElementsAre("L -> L", "Missing failed at Missing", "L -> L"));
  EXPECT_THAT(link(user), IsEmpty());
  EXPECT_EQ(outcomes(user), linked);

  linker.unlink_references(user);
  EXPECT_THAT(outcomes(user), ElementsAre("L not attempted", "Missing not attempted", "L not attempted"));
  // The failed reference is looked up again.
  CollectedDiagnostics again;
  linker.resolve_reference(again.reporter(), user, ReferenceID{1});
  EXPECT_THAT(again.lines, ElementsAre("1:34 reference-error: No Type named 'Missing' found."));
  EXPECT_THAT(again.references, ElementsAre(ReferenceID{1}));
}

TEST_F(BookkeepingTest, DocumentsWithoutParseDataAreLeftAlone) {
  DocumentOptions empty_options;
  empty_options.url = boost::urls::url("memory://empty.sysml");
  empty_options.language = sysml_language_id();
  Ref<SysMLDocument> empty = make_document_st(std::move(empty_options));
  CollectedDiagnostics nothing;
  linker.link_references(nothing.reporter(), *empty, {});
  linker.unlink_references(*empty);
  EXPECT_THAT(nothing.lines, IsEmpty());
  EXPECT_FALSE(BasicLinker::reference_scope(*empty, ReferenceID{0}));
  auto failure = norvex::testing::expect_contract_failure(
      [&] { linker.resolve_reference(nothing.reporter(), *empty, ReferenceID{0}); });
  EXPECT_EQ(failure.message, "Linking a document without parse data");

  auto& user = add("memory://user.sysml", "part def L;");
  EXPECT_FALSE(BasicLinker::reference_scope(user, ReferenceID{0}));
  failure = norvex::testing::expect_contract_failure(
      [&] { linker.resolve_reference(nothing.reporter(), user, ReferenceID{3}); });
  EXPECT_EQ(failure.message, "Index 3 is out of bounds for size 0");
  failure = norvex::testing::expect_contract_failure(
      [&] { BasicLinker::segment_view(user, ReferenceSegmentID{0}); });
  EXPECT_EQ(failure.message, "Index 0 is out of bounds for size 0");
}

TEST_F(BookkeepingTest, ReferencesWithoutSegments) {
  auto& user = add("memory://user.sysml", "part def L; part y : L;");
  const Reference& typing = reference_at(user, 0);
  SourceFileBuilder::add_reference(user, *typing.scope, *tree_sitter::make_node(typing.node), std::nullopt,
                                   typing.kind, typing.metadata, false);
  EXPECT_FALSE(linker.resolve_reference(diagnostics.reporter(), user, ReferenceID{1}));
  EXPECT_TRUE(reference_at(user, 1).not_attempted());
  EXPECT_THAT(diagnostics.lines, IsEmpty());

  auto scope = BasicLinker::reference_scope(user, ReferenceID{1});
  EXPECT_FALSE(linker.finish_reference(diagnostics.reporter(), user, ReferenceTarget{*scope, *scope},
                                       apply_info(user, 1)));
  EXPECT_THAT(diagnostics.lines, ElementsAre("1:22 internal-error: Reference has no segments!"));
  EXPECT_EQ(reference_at(user, 1).state, ReferenceState{ReferenceFailed{ReferenceSegmentID{0}}});
}

TEST_F(BookkeepingTest, ApplicationFailures) {
  auto& user = add("memory://user.sysml", "package P { part def L; comment Note /* n */ } part y : P::L;");
  const ParseResult& parsed = *user.parse_result();
  ASSERT_EQ(parsed.references.size(), 1u);
  ASSERT_TRUE(linker.resolve_reference(diagnostics.reporter(), user, ReferenceID{0}));
  const TypedNode scope = *BasicLinker::reference_scope(user, ReferenceID{0});
  const BasicAstNode* membership = segment_at(user, 1).target;
  const TypedNode target{membership->raw_type_id(), const_cast<BasicAstNode*>(membership)};

  // Applying again: the end is already set; the reference fails at its last segment.
  EXPECT_FALSE(linker.finish_reference(diagnostics.reporter(), user, ReferenceTarget{scope, target},
                                       apply_info(user, 0)));
  EXPECT_EQ(reference_at(user, 0).state, ReferenceState{ReferenceFailed{ReferenceSegmentID{1}}});

  // A holder that cannot hold references.
  Namespace& root = *user.root();
  EXPECT_FALSE(linker.finish_reference(
      diagnostics.reporter(), user,
      ReferenceTarget{TypedNode{static_cast<std::uint8_t>(Types::Namespace), &root}, target},
      apply_info(user, 0)));
  EXPECT_THAT(
      diagnostics.lines,
      ElementsAre("1:60 reference-error: Internal error: Cannot set reference to P::L, reference is "
                  "already set to P::L",
                  "1:60 reference-error: Internal error: applying reference to a type that cannot hold "
                  "references: Namespace!"));

  // A later segment inside something that is no namespace.
  diagnostics.lines.clear();
  const auto& package =
      root.find_member(StringID("P"))->cast<Membership>().member_element()->cast<Namespace>();
  const Relationship* note_membership = package.find_member(StringID("Note")).get();
  ASSERT_NE(note_membership, nullptr);
  const SegmentView view = BasicLinker::segment_view(user, ReferenceSegmentID{1});
  EXPECT_FALSE(linker.resolve_next_segment(diagnostics.reporter(),
                                           TypedNode{static_cast<std::uint8_t>(Types::OwningMembership),
                                                     const_cast<Relationship*>(note_membership)},
                                           user, view));
  EXPECT_FALSE(linker.resolve_next_segment(diagnostics.reporter(), scope, user, view));
  EXPECT_THAT(
      diagnostics.lines,
      ElementsAre("1:60 reference-error: Cannot resolve reference to 'L' in a non-namespace scope (Comment).",
                  "1:60 reference-error: Cannot resolve reference to 'L' in a non-namespace scope "
                  "(FeatureTyping)."));
  EXPECT_EQ(reference_at(user, 0).state, ReferenceState{ReferenceFailed{ReferenceSegmentID{1}}});
}

TEST(HoldsReferences, TheConcreteRelationshipMetaclasses) {
  std::vector<int> holders;
  for (int i = 0; i < 176; ++i)
    if (Linker::holds_references(static_cast<Types>(i))) holders.push_back(i);
  EXPECT_THAT(holders, ElementsAre(2, 3, 4, 10, 12, 13, 14, 15, 17, 19, 20, 21, 22, 23, 24, 25, 26, 28, 29,
                                   30, 31, 33, 43, 62, 63, 68, 70, 87, 100, 140, 141, 142, 143, 144, 145, 162,
                                   163, 164, 165, 166, 168, 170, 174));
}

}  // namespace
}  // namespace norvex::sysml::testing

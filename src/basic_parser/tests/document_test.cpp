#include "basic_parser/document.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/contract_capture.hpp"

namespace norvex {
namespace {

using norvex::testing::ContractCapture;
using norvex::testing::expect_contract_failure;

class PlainNode final : public BasicAstNode {
 public:
  using BasicAstNode::BasicAstNode;
  VisitAction do_visit(AstNodeVisitor<BasicAstNode>&) const override { return VisitAction::Continue; }
};

class PlainDocument final : public BasicDocument {
 public:
  using BasicDocument::BasicDocument;
  const std::type_info& model_type() const noexcept override { return typeid(PlainDocument); }
  void clear() override {}
  void adopt_root(BasicAstNode* root) { set_root_node(root); }
};

DocumentOptions options() {
  DocumentOptions o;
  o.url = boost::urls::url("file:///models/a.sysml");
  o.language = StringID("sysml");
  return o;
}

TEST(BasicDocument, IdentityFromOptions) {
  auto o = options();
  o.tier = DocumentTier::External;
  o.document_id = DocumentID{41};
  o.owning_library = LibraryID{7};
  PlainDocument doc{std::move(o)};
  EXPECT_EQ(doc.document_id(), DocumentID{41});
  EXPECT_EQ(doc.owning_library(), LibraryID{7});
  EXPECT_EQ(doc.document_tier(), DocumentTier::External);
  EXPECT_EQ(doc.url().buffer(), "file:///models/a.sysml");
  EXPECT_EQ(doc.language(), StringID("sysml"));
  EXPECT_EQ(doc.language_key(), StringID("sysml").entry());
  EXPECT_EQ(doc.build_state(), BuildState::None);
  EXPECT_EQ(doc.document_state(), DocumentState::Created);
  EXPECT_EQ(doc.use_count(), 1u);

  doc.set_owning_library(std::nullopt);
  EXPECT_EQ(doc.owning_library(), std::nullopt);
  doc.change_document_tier(DocumentTier::StandardLibrary);
  EXPECT_EQ(doc.document_tier(), DocumentTier::StandardLibrary);
  EXPECT_EQ(doc.document_tier_atomic(), DocumentTier::StandardLibrary);
  doc.set_language(StringID("kerml"));
  EXPECT_EQ(doc.language(), StringID("kerml"));
  EXPECT_EQ(doc.language_key(), StringID("kerml").entry());
  EXPECT_EQ(doc.set_build_state(BuildState::Parsed), BuildState::None);
  EXPECT_EQ(doc.set_document_state(DocumentState::Building), DocumentState::Created);
}

TEST(BasicDocument, Versions) {
  PlainDocument doc{options()};
  EXPECT_EQ(doc.version(), (DocumentVersion{0, 0}));
  doc.increment_version();
  doc.increment_version();
  EXPECT_EQ(doc.version(), (DocumentVersion{0, 2}));
  doc.emplace_parse_result().source_version = 1;
  EXPECT_EQ(doc.version(), (DocumentVersion{1, 2}));
  EXPECT_EQ(doc.version().value(), (std::uint64_t{1} << 32) + 2);
  EXPECT_LT((DocumentVersion{0, 9}).value(), (DocumentVersion{1, 0}).value());
}

TEST(BasicDocument, UnparsedDocumentsAnswerEmpty) {
  PlainDocument doc{options()};
  PlainNode node{doc, 5};
  TSNode raw{};
  int identity = 0;
  raw.id = &identity;
  EXPECT_EQ(doc.parse_result(), nullptr);
  EXPECT_EQ(doc.cst(), nullptr);
  EXPECT_TRUE(doc.error_nodes().empty());
  EXPECT_EQ(doc.reference_count(), 0u);
  EXPECT_EQ(doc.reference_segment_count(), 0u);
  EXPECT_FALSE(doc.reference(ReferenceID{0}).has_value());
  EXPECT_FALSE(doc.reference_segment(ReferenceSegmentID{0}).has_value());
  EXPECT_EQ(doc.reference_segments(ReferenceID{0}), (std::pair<ReferenceSegmentID, ReferenceSegmentID>{}));
  node.set_cst_node(CstNode{raw});
  EXPECT_FALSE(doc.find_ast_node(CstNode{raw}).has_value());
  EXPECT_EQ(doc.version().source, 0u);
}

TEST(BasicDocument, ParsedDocumentsMapSyntaxNodes) {
  PlainDocument doc{options()};
  PlainNode node{doc, 5};
  ParseResult& parsed = doc.emplace_parse_result();
  Reference reference;
  reference.first_segment = 0;
  reference.end_segment = 2;
  parsed.references.push_back(reference);
  parsed.segments.resize(2);
  TSNode raw{};
  int identity = 0;
  raw.id = &identity;
  node.set_cst_node(CstNode{raw});
  auto link = doc.find_ast_node(CstNode{raw});
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->kind(), NodeLink::Kind::Node);
  EXPECT_EQ(link->as_node(), &node);
  EXPECT_EQ(doc.reference_count(), 1u);
  EXPECT_EQ(doc.reference_segments(ReferenceID{0}), (std::pair<ReferenceSegmentID, ReferenceSegmentID>{
                                                        ReferenceSegmentID{0}, ReferenceSegmentID{2}}));
  EXPECT_FALSE(doc.reference(ReferenceID{1}).has_value());
  EXPECT_TRUE(doc.reference_segment(ReferenceSegmentID{1}).has_value());
  EXPECT_FALSE(doc.reference_segment(ReferenceSegmentID{2}).has_value());
  EXPECT_EQ(NodeLink::reference(ReferenceID{7}).reference_id(), ReferenceID{7});
  EXPECT_FALSE(NodeLink::reference(ReferenceID{7}).segment_id().has_value());
  EXPECT_EQ(fmt::format("{}", ReferenceID{3}), "Reference#3");
  EXPECT_EQ(NodeLink::segment(ReferenceSegmentID{7}).kind(), NodeLink::Kind::Segment);
}

TEST(BasicDocument, ResettingReferencesUnlinksResolvedSegments) {
  auto o = options();
  o.reference_tracking = ReferenceTracking::Records;
  auto doc = make_ref<PlainDocument>(std::move(o));
  auto other_options = options();
  other_options.url = boost::urls::url("file:///models/b.sysml");
  auto other = make_ref<PlainDocument>(std::move(other_options));
  PlainNode referrer{*doc, 5};
  PlainNode local_target{*doc, 5};
  PlainNode remote_target{*other, 5};
  ParseResult& parsed = doc->emplace_parse_result();
  parsed.segments.resize(3);
  auto& linked = parsed.segments[0];
  linked.target = &local_target;
  linked.link = link(local_target, referrer, {1, 0, 0}, *doc);
  auto& detached = parsed.segments[1];
  detached.target = &local_target;
  detached.link = ReferenceLink::detached({2, 0, 0});
  auto& untouched = parsed.segments[2];
  untouched.link = ReferenceLink::counted({3, 0, 0});
  Reference remote;
  remote.state = ReferenceResolved{&remote_target};
  other->inc_ref();  // what the resolved reference holds
  parsed.references.push_back(remote);
  auto other_count = other->use_count();

  doc->reset_references();
  EXPECT_EQ(linked.target, nullptr);
  EXPECT_EQ(linked.link, ReferenceLink::detached({1, 0, 0}));
  EXPECT_EQ(detached.target, nullptr);
  EXPECT_EQ(detached.link, ReferenceLink::detached({2, 0, 0}));
  EXPECT_EQ(untouched.link, ReferenceLink::counted({3, 0, 0}));
  EXPECT_TRUE(parsed.references[0].not_attempted());
  EXPECT_EQ(other->use_count(), other_count - 1);
  std::size_t records = 0;
  local_target.back_reference_block()->for_each([&](BackReferenceRecord&) { ++records; });
  EXPECT_EQ(records, 0u);
  doc->detach_references();
}

using BasicDocumentContracts = ContractCapture;

TEST_F(BasicDocumentContracts, RootIsRequired) {
  PlainDocument doc{options()};
  auto failure = expect_contract_failure([&] { (void)doc.root_node(); });
  EXPECT_EQ(failure.condition, "Postcondition failed: root_node_ != nullptr");
  PlainNode root{doc, 5};
  doc.adopt_root(&root);
  EXPECT_EQ(&doc.root_node(), &root);
}

TEST_F(BasicDocumentContracts, SharedHandlesCarryAReferenceAndTheLock) {
  auto doc = make_ref<PlainDocument>(options());
  EXPECT_EQ(doc->use_count(), 1u);
  {
    const basic_shared_document_t shared = make_shared_document(*doc);
    EXPECT_EQ(doc->use_count(), 2u);
    EXPECT_EQ(shared.unsafe_get().get(), doc.get());
    EXPECT_EQ(shared.mutex(), doc->mutex());
    const basic_shared_document_t laundered = detail::launder_document(typeid(PlainDocument), *doc);
    EXPECT_EQ(doc->use_count(), 3u);
    EXPECT_EQ(laundered.unsafe_get().get(), doc.get());
  }
  EXPECT_EQ(doc->use_count(), 1u);
  EXPECT_FALSE(detail::try_launder_document(typeid(int), *doc).has_value());
  EXPECT_EQ(doc->use_count(), 1u);
  EXPECT_TRUE(detail::try_launder_document(typeid(PlainDocument), *doc).has_value());
  const auto failure = expect_contract_failure([&] { (void)detail::launder_document(typeid(int), *doc); });
  EXPECT_EQ(failure.condition, "Precondition failed: document.model_type() == model_type");
  EXPECT_EQ(doc->use_count(), 1u);
}

TEST(BasicDocument, TextDocumentAndFlagBytes) {
  PlainDocument doc{options()};
  EXPECT_EQ(doc.text_document(), nullptr);
  EXPECT_EQ(doc.flag_bytes(), (std::array<std::uint8_t, 2>{0, 0}));
  auto text = make_text_document_st(TextDocumentData{boost::urls::url("file:///models/a.sysml"),
                                                     StringID("sysml"), std::pmr::string("x"), 0, nullptr});
  doc.set_text_document(text);
  EXPECT_EQ(doc.text_document(), text);
  EXPECT_EQ(text.use_count(), 2);
  doc.set_text_document(nullptr);
  EXPECT_EQ(text.use_count(), 1);
}

TEST(BasicDocument, VersionAndHandleTexts) {
  EXPECT_EQ(fmt::format("{}", DocumentVersion{3, 4}), "{ .source = 3, .sema = 4, }");
  EXPECT_EQ(fmt::format("{:#}", DocumentVersion{3, 4}), "DocumentVersion { .source = 3, .sema = 4, }");
  EXPECT_LT((DocumentVersion{1, 9}), (DocumentVersion{2, 0}));
  EXPECT_LT((DocumentVersion{2, 0}), (DocumentVersion{2, 1}));

  PlainDocument doc{options()};
  const WeakDocumentHandle handle{&doc};
  EXPECT_EQ(fmt::format("{}", handle),
            fmt::format("WeakDocumentHandle {{ {} }}", static_cast<const void*>(&doc)));
  EXPECT_EQ(fmt::format("{}", WeakDocumentHandle{}), "WeakDocumentHandle { 0x0 }");
  EXPECT_EQ(std::hash<WeakDocumentHandle>{}(handle),
            std::hash<WeakDocumentHandle>{}(WeakDocumentHandle{&doc}));
}

TEST(BasicAstNode, ConstructionState) {
  PlainDocument doc{options()};
  PlainNode node{doc, 18};
  EXPECT_EQ(node.parent(), nullptr);
  EXPECT_EQ(node.document(), &doc);
  EXPECT_EQ(node.raw_type_id(), 18);
  EXPECT_FALSE(node.cst_node().has_value());
  EXPECT_TRUE(node.comments().empty());
  EXPECT_EQ(node.back_reference_block(), nullptr);
  auto held = node.document_ref();
  EXPECT_EQ(doc.use_count(), 2u);
  held = nullptr;
  EXPECT_EQ(doc.use_count(), 1u);
}

TEST(BasicAstNode, CommentStoreGrowsByPowersOfTwo) {
  PlainDocument doc{options()};
  PlainNode node{doc, 8};
  const std::string long_text(100, 'x');
  std::vector<std::string> texts{"// first", long_text, "third", "fourth", "fifth"};
  const std::size_t capacities[] = {1, 2, 4, 4, 8};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    AstComment comment;
    comment.text = texts[i];
    comment.name = StringID("note");
    comment.position = static_cast<CommentPosition>(i % 3);
    node.append_comment(std::move(comment));
    EXPECT_TRUE(comment.text.empty());
    EXPECT_EQ(node.comments().size(), i + 1);
    EXPECT_EQ(std::string_view(node.comments()[0].text), "// first");
    EXPECT_EQ(node.comment_capacity(), capacities[i]);
  }
  EXPECT_EQ(std::string_view(node.comments()[1].text), long_text);
  EXPECT_EQ(node.comments()[4].position, CommentPosition::inner);
  node.release();
  EXPECT_TRUE(node.comments().empty());
}

TEST(BasicAstNode, ReleaseClearsParentAndSyntaxNode) {
  PlainDocument doc{options()};
  PlainNode parent{doc, 5};
  struct Child : BasicAstNode {
    using BasicAstNode::BasicAstNode;
    VisitAction do_visit(AstNodeVisitor<BasicAstNode>&) const override { return VisitAction::Continue; }
    void adopt(BasicAstNode& p) { set_parent_node(&p); }
  } child{doc, 18};
  child.adopt(parent);
  TSNode syntax{};
  int dummy = 0;
  syntax.id = &dummy;
  child.set_cst_node(CstNode{syntax});
  EXPECT_TRUE(child.cst_node().has_value());
  EXPECT_EQ(child.parent(), &parent);
  child.release();
  EXPECT_EQ(child.parent(), nullptr);
  EXPECT_FALSE(child.cst_node().has_value());
}

}  // namespace
}  // namespace norvex

#include "basic_parser/source_file_builder.hpp"

#include <gtest/gtest.h>
#include <tree_sitter/api.h>
#include <tree_sitter/parser.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "basic_parser/tests/walk_helpers.hpp"
#include "fs/paths.hpp"
#include "testing/contract_capture.hpp"

namespace norvex {
namespace {

using testing::make_walk_document;
using testing::walk;

// Every model of the shared data walks without a diagnostic; every reference gets its segments and
// every segment the reference that holds it.
TEST(SourceFileBuilderCorpus, EveryModelWalksWithoutDiagnostics) {
  SourceFileBuilder kerml(testing::kerml_data());
  SourceFileBuilder sysml(testing::sysml_data());
  const auto files = testing::corpus_files();
  ASSERT_GT(files.size(), 300u);
  std::size_t references = 0;
  for (const auto& file : files) {
    const bool is_kerml = file.extension() == ".kerml";
    boost::urls::url url;
    fs::file_url_from_utf8_path(url, file.generic_string());
    const auto document =
        make_walk_document(testing::read_text(file), is_kerml ? "kerml" : "sysml", url.buffer());
    const auto diagnostics = walk(is_kerml ? kerml : sysml, document, true);
    for (const Diagnostic& diagnostic : diagnostics) {
      ADD_FAILURE() << file << ":" << diagnostic.segment.range.start.line + 1 << ": " << diagnostic.message;
    }
    EXPECT_EQ(document->build_state(), BuildState::Parsed) << file;
    EXPECT_TRUE(document->error_nodes().empty()) << file;
    const ParseResult& result = *document->parse_result();
    for (std::uint32_t i = 0; i < result.references.size(); ++i) {
      const Reference& reference = result.references[i];
      EXPECT_LT(reference.first_segment, reference.end_segment) << file;
      for (std::uint32_t s = reference.first_segment; s < reference.end_segment; ++s) {
        EXPECT_EQ(result.segments[s].reference, ReferenceID{i});
      }
      EXPECT_EQ(document->find_ast_node(CstNode(reference.node)), NodeLink::reference(ReferenceID{i}));
      if (i > 0) EXPECT_LE(result.references[i - 1].node.context[0], reference.node.context[0]);
    }
    references += result.references.size();
  }
  EXPECT_GT(references, 10000u);
}

}  // namespace
}  // namespace norvex

namespace norvex {
namespace {

using testing::ContractCapture;
using testing::expect_contract_failure;

// The nodes of a fresh parse, for pushing by hand.
struct ParsedText {
  explicit ParsedText(std::string_view text) : source(text) {
    tree_sitter::Parser parser;
    parser.set_language(testing::sysml_data().language());
    tree = parser.parse_string(source);
  }
  std::vector<CstNode> top_level() const {
    std::vector<CstNode> nodes;
    const CstNode root = tree->root_node();
    for (std::uint32_t i = 0; i < root.child_count(); ++i) nodes.push_back(*root.child(i));
    return nodes;
  }
  std::string source;
  std::optional<tree_sitter::Tree> tree;
};

TEST(SourceFileBuilderWork, PushesOfOneParentPopInSourceOrderAndTheNewestSegmentFirst) {
  SourceFileBuilder builder(testing::sysml_data());
  const ParsedText parsed("part a; part b; part c;");
  const auto nodes = parsed.top_level();
  ASSERT_EQ(nodes.size(), 3u);
  testing::PlainNode* p1 = nullptr;
  testing::PlainNode* p2 = nullptr;
  const auto document = make_walk_document("");
  p1 = &document->make(1, nullptr);
  p2 = &document->make(2, nullptr);
  const auto pop_order = [&] {
    std::vector<std::uint32_t> order;
    while (auto item = builder.next_item()) order.push_back(item->cst.start_byte());
    return order;
  };
  {
    auto finalizer = builder.build(Ref<BasicDocument>(document));
    for (const CstNode& node : nodes) builder.push_child(p1, node, std::nullopt);
    EXPECT_EQ(pop_order(), (std::vector<std::uint32_t>{0, 8, 16}));

    builder.push_child(p1, nodes[0], std::nullopt);
    builder.push_child(p1, nodes[1], std::nullopt);
    builder.push_child(p2, nodes[2], std::nullopt);
    EXPECT_EQ(pop_order(), (std::vector<std::uint32_t>{16, 0, 8}));

    const std::vector<SourceFileBuilder::WorkItem> batch{{p1, nullptr, nodes[2], std::nullopt},
                                                         {p1, nullptr, nodes[0], std::nullopt}};
    builder.push_children(batch);
    EXPECT_EQ(pop_order(), (std::vector<std::uint32_t>{16, 0}));

    // Leaves are never scheduled.
    builder.push_child(p1, *nodes[0].child(0)->child(0), std::nullopt);
    EXPECT_TRUE(pop_order().empty());
  }
}

TEST(SourceFileBuilderWork, AnEmptyTextPushesNothingAndStillEndsParsed) {
  SourceFileBuilder builder(testing::sysml_data());
  const auto document = make_walk_document("");
  EXPECT_TRUE(walk(builder, document).empty());
  EXPECT_EQ(document->build_state(), BuildState::Parsed);
  EXPECT_EQ(document->nodes().size(), 1u);
  EXPECT_EQ(document->version().source, 0u);
}

TEST(SourceFileBuilderWork, CursorsComeInBlocksOfTwoAndAreReusedAcrossBuilds) {
  SourceFileBuilder builder(testing::sysml_data());
  const ParsedText parsed("part a;");
  const CstNode root = parsed.tree->root_node();
  {
    auto first = builder.borrow_cursor(root, nullptr);
    auto second = builder.borrow_cursor(root, nullptr);
    EXPECT_EQ(builder.cursor_block_count(), 1u);
    auto third = builder.borrow_cursor(root, nullptr);
    EXPECT_EQ(builder.cursor_block_count(), 2u);
    EXPECT_NE(first.entry(), third.entry());
    auto copy = third;
    third.reset();
    // A copy keeps the entry borrowed.
    auto fourth = builder.borrow_cursor(root, nullptr);
    EXPECT_NE(fourth.entry(), copy.entry());
    EXPECT_EQ(builder.cursor_block_count(), 2u);
  }
  auto again = builder.borrow_cursor(root, nullptr);
  EXPECT_EQ(builder.cursor_block_count(), 2u);
  EXPECT_EQ(again->current_node(), root);
  EXPECT_EQ(again.root_node(), root);
  EXPECT_EQ(again.parent(), nullptr);

  // Two builds with one builder: the pool keeps its entries.
  const auto a = make_walk_document("part def A { part x { part y { part z; } } }");
  EXPECT_TRUE(walk(builder, a).empty());
  const std::size_t blocks = builder.cursor_block_count();
  const auto b = make_walk_document("part def A { part x { part y { part z; } } }");
  EXPECT_TRUE(walk(builder, b).empty());
  EXPECT_EQ(builder.cursor_block_count(), blocks);
  EXPECT_EQ(a->nodes().size(), b->nodes().size());
}

class SourceFileBuilderContracts : public ContractCapture {};

TEST_F(SourceFileBuilderContracts, MisuseIsABrokenContract) {
  SourceFileBuilder::BorrowedCursor empty;
  EXPECT_EQ(expect_contract_failure([&] { (void)empty->current_node(); }).condition,
            "Postcondition failed: item_ != nullptr");
  EXPECT_EQ(expect_contract_failure([&] { (void)empty.parent(); }).condition,
            "Postcondition failed: item_ != nullptr");

  DocumentOptions options;
  options.url = boost::urls::url("file:///x.sysml");
  options.language = StringID("sysml");
  testing::WalkDocument no_text(std::move(options));
  tree_sitter::Parser parser;
  EXPECT_EQ(expect_contract_failure([&] { SourceFileBuilder::parse(no_text, parser); }).condition,
            "Postcondition failed: text != nullptr");
}

TEST_F(SourceFileBuilderContracts, SegmentsGoOnlyToTheNewestReference) {
  SourceFileBuilder builder(testing::sysml_data());
  const auto document = make_walk_document("part a : A; part b : B;");
  auto finalizer = builder.build(Ref<BasicDocument>(document), nullptr, BuildOptions{});
  const CstNode root = document->cst()->root_node();
  const ReferenceID first = SourceFileBuilder::add_reference(*document, document->root_node(), root,
                                                             std::nullopt, 0, ReferenceMetadata{}, false);
  SourceFileBuilder::add_reference(*document, document->root_node(), root, std::nullopt, 0,
                                   ReferenceMetadata{}, true);
  const auto failure = expect_contract_failure(
      [&] { SourceFileBuilder::add_reference_segment(*document, first, StringID("A"), root); });
  EXPECT_EQ(failure.condition,
            "Precondition failed: reference.raw == document.parse_result_->references.size() - 1");
  EXPECT_EQ(failure.message,
            "Can only add reference segments to the last reference: Reference#0 is not Reference#1");
  EXPECT_EQ(expect_contract_failure([&] {
              SourceFileBuilder::assign_reference_scope(*document, ReferenceID{2}, document->root_node());
            }).condition,
            "Precondition failed: id.raw < document.parse_result_->references.size()");
  EXPECT_EQ(document->reference(ReferenceID{1}).value()->flags, 1);
}

// References added out of source order are sorted by the finalizer, and every segment follows its
// reference to its new index.
TEST(SourceFileBuilderReferences, TheFinalizerOrdersReferencesAndTiesSegmentsToThem) {
  SourceFileBuilder builder(testing::sysml_data());
  const auto document = make_walk_document("part a : A; part b : B;");
  const auto leaves = [&] {
    std::vector<CstNode> names;
    tree_sitter::TreeCursor cursor(document->cst()->root_node());
    while (true) {
      if (cursor.goto_first_child()) continue;
      if (static_cast<std::uint16_t>(cursor.current_node().symbol()) == name_symbol)
        names.push_back(cursor.current_node());
      while (!cursor.goto_next_sibling()) {
        if (!cursor.goto_parent()) return names;
      }
    }
  };
  {
    auto finalizer = builder.build(Ref<BasicDocument>(document), nullptr, BuildOptions{});
    const auto names = leaves();
    ASSERT_EQ(names.size(), 4u);  // a, A, b, B
    BasicAstNode& scope = document->root_node();
    const ReferenceID late = SourceFileBuilder::add_reference(*document, scope, names[3], std::nullopt, 7,
                                                              ReferenceMetadata{1, 2, 3}, false);
    SourceFileBuilder::add_reference_segment(*document, late, StringID("B"), names[3]);
    const ReferenceID early = SourceFileBuilder::add_reference(*document, scope, names[1], std::nullopt, 8,
                                                               ReferenceMetadata{4, 5, 6}, false);
    SourceFileBuilder::add_reference_segment(*document, early, StringID("A"), names[1]);
    EXPECT_EQ(builder.reference_metadata(early), (ReferenceMetadata{4, 5, 6}));
    testing::PlainNode& other = document->make(9, &scope);
    SourceFileBuilder::assign_reference_scope(*document, early, other);
    // A node bound after its segment replaces the segment's entry; a segment never replaces a node.
    other.set_cst_node(names[1]);
  }
  const ParseResult& result = *document->parse_result();
  ASSERT_EQ(result.references.size(), 2u);
  EXPECT_EQ(result.references[0].kind, 8);
  EXPECT_EQ(result.references[0].scope_type, 9);
  EXPECT_EQ(result.references[1].kind, 7);
  EXPECT_EQ(result.segments[0].name, StringID("B"));
  EXPECT_EQ(result.segments[0].reference, ReferenceID{1});
  EXPECT_EQ(result.segments[1].reference, ReferenceID{0});
  EXPECT_EQ(document->find_ast_node(CstNode(result.segments[0].node)),
            NodeLink::segment(ReferenceSegmentID{0}));
  EXPECT_EQ(document->find_ast_node(CstNode(result.segments[1].node))->kind(), NodeLink::Kind::Node);
  EXPECT_EQ(document->build_state(), BuildState::Parsed);
}

TEST(SourceFileBuilderBuild, AParseThatGivesNoTreeThrowsAndReleasesTheTextLock) {
  static TSLanguage old = *tree_sitter_sysml();
  old.abi_version = 12;
  static const testing::GrammarNames names(tree_sitter_sysml());
  static const LanguageData data(tree_sitter::LanguageRef(&old), names.types, names.fields);
  SourceFileBuilder builder(data);
  const auto document = make_walk_document("part a;");
  EXPECT_THROW(builder.build(Ref<BasicDocument>(document), nullptr, BuildOptions{}),
               std::bad_optional_access);
  EXPECT_TRUE(document->text_document()->try_lock().has_value());
  EXPECT_EQ(builder.document(), nullptr);
  EXPECT_EQ(document->use_count(), 1u);
}

TEST(SourceFileBuilderBuild, TheTextIsLockedDuringTheBuildAndParsedOncePerVersion) {
  SourceFileBuilder builder(testing::sysml_data());
  const auto document = make_walk_document("part a;");
  const auto text = document->text_document();
  {
    auto finalizer = builder.build(Ref<BasicDocument>(document), nullptr, BuildOptions{});
    EXPECT_FALSE(text->try_lock_shared().has_value() && text->mutex().mutex_type() != typeid(noop_mutex));
    EXPECT_EQ(builder.document(), document.get());
  }
  EXPECT_EQ(builder.document(), nullptr);
  const TSTree* first = document->cst()->get();
  { auto finalizer = builder.build(Ref<BasicDocument>(document), nullptr, BuildOptions{}); }
  EXPECT_EQ(document->cst()->get(), first);
  text->unsafe_get().update(std::vector<TextDocumentEditUtf8>{{" part b;", RangeUtf8{{0, 7}, {0, 7}}}});
  document->increment_version();
  EXPECT_TRUE(walk(builder, document).empty());
  EXPECT_EQ(document->cst()->root_node().end_byte(), 15u);
  // A sema version equal to the new text version stays; any other starts again at 0.
  EXPECT_EQ(document->version(), (DocumentVersion{1, 1}));
  document->increment_version();
  tree_sitter::Parser parser;
  parser.set_language(testing::sysml_data().language());
  SourceFileBuilder::parse(*document, parser);
  EXPECT_EQ(document->reference_count(), 0u);
  EXPECT_EQ(document->version(), (DocumentVersion{1, 0}));
}

TEST(SourceFileBuilderBuild, AMultiThreadedTextIsHeldExclusivelyDuringTheBuild) {
  SourceFileBuilder builder(testing::sysml_data());
  DocumentOptions options;
  options.url = boost::urls::url("file:///mt.sysml");
  options.language = StringID("sysml");
  auto document = make_ref<testing::WalkDocument>(std::move(options));
  document->set_text_document(make_text_document_mt(TextDocumentData{
      boost::urls::url("file:///mt.sysml"), StringID("sysml"), std::pmr::string("part a;"), 0, nullptr}));
  {
    auto finalizer = builder.build(Ref<BasicDocument>(document), nullptr, BuildOptions{});
    EXPECT_FALSE(document->text_document()->try_lock_shared().has_value());
  }
  EXPECT_TRUE(document->text_document()->try_lock().has_value());
}

TEST(SourceFileBuilderBuild, ATextDocumentAloneIsWalkedWithoutAModel) {
  SourceFileBuilder builder(testing::sysml_data());
  const auto text = make_text_document_st(TextDocumentData{
      boost::urls::url("file:///t.sysml"), StringID("sysml"), std::pmr::string("part a; }"), 0, nullptr});
  tree_sitter::Parser parser;
  parser.set_language(testing::sysml_data().language());
  text->unsafe_get().parse(parser);
  DiagnosticList diagnostics;
  std::size_t items = 0;
  {
    auto finalizer = builder.build(text, BuildOptions{diagnostics.reporter(), false});
    while (auto item = builder.next_item()) {
      ++items;
      EXPECT_EQ(item->node, nullptr);
      for (const auto& child : builder.children(item->cst, nullptr))
        builder.push_child(nullptr, child.node, child.field);
    }
  }
  EXPECT_GT(items, 1u);
  ASSERT_EQ(diagnostics.diagnostics().size(), 1u);
  EXPECT_TRUE(diagnostics.diagnostics()[0].message.starts_with("Unexpected '}'"));
}

// --- Notes ------------------------------------------------------------------------------------------

struct AttachedNote {
  std::string text;
  std::string owner;
  CommentPosition position;
  std::string name;
};

// The notes of every node and reference, with the syntax type of their owner.
std::vector<AttachedNote> attached_notes(const testing::WalkDocument& document) {
  std::vector<AttachedNote> notes;
  for (const auto& node : document.nodes()) {
    for (const AstComment& comment : node.comments()) {
      notes.push_back({std::string(comment.text),
                       std::string(node.cst_node() ? node.cst_node()->type() : "root"), comment.position,
                       std::string(comment.name.view())});
    }
  }
  for (const Reference& reference : document.parse_result()->references) {
    for (const AstComment& comment : detail::comments_of(reference.comments)) {
      notes.push_back({std::string(comment.text), std::string(CstNode(reference.node).type()),
                       comment.position, std::string(comment.name.view())});
    }
  }
  return notes;
}

struct NoteCase {
  std::string_view name;
  std::string_view text;
  std::string_view note;
  std::string_view owner;
  CommentPosition position;
  std::string_view note_name = "";
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

const NoteCase kNotes[] = {
    {"own line before an element", "part def A {\n  // lead\n  part a;\n}", "// lead", "FeatureMembership",
     CommentPosition::leading},
    {"after an element on its line", "part def A {\n  part a; // after\n  part b;\n}", "// after",
     "FeatureMembership", CommentPosition::trailing},
    {"own line after the last element", "part def A {\n  part a;\n  // last\n}", "// last",
     "FeatureMembership", CommentPosition::trailing},
    {"alone in a body", "part def A {\n  // alone\n}", "// alone", "PartDefinition", CommentPosition::inner},
    {"right after an opening brace", "part def A { // open\n}", "// open", "PartDefinition",
     CommentPosition::inner},
    {"code follows on its line", "part def A {\n  part a; //* n */ part b;\n}", "//* n */",
     "FeatureMembership", CommentPosition::leading},
    {"between the names of a reference", "part x : P:://* n */Q;", "//* n */", "TypeReference",
     CommentPosition::leading, "leading-1"},
    {"after the first name of a reference", "part x : P //* n */\n::Q;", "//* n */", "TypeReference",
     CommentPosition::trailing, "trailing-0"},
};

class NoteAttachment : public ::testing::TestWithParam<NoteCase> {};

TEST_P(NoteAttachment, FollowsThePlacementOfTheNote) {
  const NoteCase& c = GetParam();
  SourceFileBuilder builder(testing::sysml_data());
  const auto document = make_walk_document(c.text);
  const auto diagnostics = walk(builder, document, true);
  EXPECT_TRUE(diagnostics.empty()) << diagnostics.front().message;
  const auto notes = attached_notes(*document);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].text, c.note);
  EXPECT_EQ(notes[0].owner, c.owner);
  EXPECT_EQ(notes[0].position, c.position);
  EXPECT_EQ(notes[0].name, c.note_name);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoteAttachment, ::testing::ValuesIn(kNotes));

TEST(NoteAttachment, WithoutAttachingNotesNeitherRecordsNorWarningsAppear) {
  SourceFileBuilder builder(testing::sysml_data());
  const auto document = make_walk_document("part def A { = // n\n = }\npart def B { // b\n}");
  const auto diagnostics = walk(builder, document, false);
  EXPECT_TRUE(std::none_of(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& d) {
    return d.message == "Could not attach comment to a symbol";
  }));
  EXPECT_TRUE(attached_notes(*document).empty());
}

TEST(NoteAttachment, ALanguageBuilderMayNameAndMoveNotes) {
  struct Naming : SourceFileBuilder {
    using SourceFileBuilder::SourceFileBuilder;
    std::optional<NodeLink> select_comment_owner(AstComment& note, const CommentCandidates& candidates,
                                                 const PendingComment& pending) override {
      note.name = StringID("doc-note");
      note.text = "rewritten";
      return SourceFileBuilder::select_comment_owner(note, candidates, pending);
    }
  };
  Naming builder(testing::sysml_data());
  const auto document = make_walk_document("part def A {\n  // lead\n  part a;\n}");
  walk(builder, document, true);
  const auto notes = attached_notes(*document);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].name, "doc-note");
  EXPECT_EQ(notes[0].text, "rewritten");
}

TEST(CommentPositions, HaveTheirTextForms) {
  EXPECT_EQ(fmt::format("{}", CommentPosition::leading), "leading");
  EXPECT_EQ(fmt::format("{}", CommentPosition::inner), "inner");
  EXPECT_EQ(fmt::format("{:>10}", CommentPosition::trailing), "  trailing");
  EXPECT_EQ(fmt::format("{}", static_cast<CommentPosition>(3)), "unknown");
  EXPECT_EQ(fmt::format("{:.3}", CommentPosition::inner), "inn");
}

}  // namespace
}  // namespace norvex

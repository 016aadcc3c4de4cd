// The walk: nodes met without an owner get holders, every node is walked once even when a handler
// returns it and also queues it, and stopping the walk still completes the build.
#include <gtest/gtest.h>

#include "sysml.model/types/relationship_body.hpp"
#include "sysml.parser/tests/active_build.hpp"
#include "testing/contract_capture.hpp"

namespace norvex::sysml::testing {
namespace {

// Walks one syntax node of the open build as an item without owner, as error recovery schedules the
// content of an error node, and returns what was built from it.
Element* walk_alone(ActiveBuild& build, const CstNode& node) {
  ModelBuilder& builder = build.builder();
  while (builder.next_item()) {
  }
  builder.push_child(nullptr, node, std::nullopt);
  builder.build_tree();
  const auto link = build.document().find_ast_node(node);
  return link ? static_cast<Element*>(link->as_node()) : nullptr;
}

TEST(Walk, ARelationshipReturnedAndQueuedIsWalkedOnce) {
  ActiveBuild build("alias X for A { /* one comment */ }");
  Element* membership = walk_alone(build, build.node("Membership"));
  ASSERT_NE(membership, nullptr);
  ASSERT_EQ(membership->type_id(), Types::Membership);
  auto body = body_of(membership->cast<Relationship>());
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(body->size(), 1u) << "the comment of the body is annotated once";
  ASSERT_NE(membership->parent_element(), nullptr);
  EXPECT_EQ(membership->parent_element()->type_id(), Types::Type)
      << "a membership without owner gets a holder";
  EXPECT_EQ(membership->name()->view(), "X");
  EXPECT_TRUE(build.diagnostics().empty()) << build.messages();
}

TEST(Walk, AnnotationsWithoutOwnerGetHolders) {
  {
    ActiveBuild build("comment about A /* about */", true);
    Element* annotation = walk_alone(build, build.node("Annotation"));
    ASSERT_NE(annotation, nullptr);
    ASSERT_NE(annotation->parent_element(), nullptr);
    EXPECT_EQ(annotation->parent_element()->type_id(), Types::Comment);
    EXPECT_EQ(annotation->parent_element()->cast<AnnotatingElement>().annotations().size(), 1u);
  }
  {
    ActiveBuild build("alias X for A { /* in a body */ }");
    Element* annotation = walk_alone(build, build.node("Annotation"));
    ASSERT_NE(annotation, nullptr);
    ASSERT_NE(annotation->parent_element(), nullptr);
    EXPECT_EQ(annotation->parent_element()->type_id(), Types::Membership);
    EXPECT_EQ(annotation->cast<Annotation>().annotating_element()->type_id(), Types::Comment);
  }
}

TEST(Walk, ATransparentNodeWalksItsContentWithoutOwner) {
  ActiveBuild build("part p : A;");
  // The reference node is walked on its own: a record scoped by the nearest built ancestor, no element.
  const std::size_t references = build.document().reference_count();
  EXPECT_EQ(walk_alone(build, build.node("TypeReference")), nullptr);
  EXPECT_EQ(build.document().reference_count(), references + 1);
  EXPECT_TRUE(build.diagnostics().empty()) << build.messages();
}

TEST(Walk, AStoppedWalkStillEndsParsed) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += fmt::format("part p{};\n", i);
  DocumentOptions options;
  options.language = sysml_language_id();
  auto document = make_document_st(std::move(options));
  document->set_text_document(make_text_document_st(
      TextDocumentData{boost::urls::url(), sysml_language_id(), std::pmr::string(text), 0, nullptr}));
  std::stop_source stop;
  stop.request_stop();
  ModelBuilder builder(false);
  {
    auto finalizer = builder.build(Ref<SysMLDocument>(*document), nullptr, BuildOptions{});
    builder.build_tree(stop.get_token());
  }
  EXPECT_EQ(document->build_state(), BuildState::Parsed);
  // The members are made with their owner's fields; their own fields wait for their items.
  std::size_t named = 0;
  for (Element* element : document->elements_of_type(Types::PartUsage)) named += element->name() ? 1 : 0;
  EXPECT_LT(named, 10u) << "the walk returned after ten items";
}

}  // namespace
}  // namespace norvex::sysml::testing

namespace norvex::sysml::testing {
namespace {

class UnboundBuilder : public norvex::testing::ContractCapture {};

TEST_F(UnboundBuilder, HasNoDocument) {
  ModelBuilder builder(false);
  const auto failure = norvex::testing::expect_contract_failure([&] { (void)builder.document(); });
  EXPECT_EQ(failure.condition, "Postcondition failed: has_value()");
  const auto build = norvex::testing::expect_contract_failure(
      [&] { (void)builder.build(Ref<SysMLDocument>(), nullptr, BuildOptions{}); });
  EXPECT_EQ(build.condition, "Postcondition failed: has_value()");
}

}  // namespace
}  // namespace norvex::sysml::testing

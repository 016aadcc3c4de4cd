#include "sysml.model/reference_scope.hpp"

#include <gtest/gtest.h>

#include "sysml.model/element_paths.hpp"
#include "sysml.model/tests/path_fixture.hpp"
#include "tree_sitter/languages.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex::sysml {
namespace {

using testing::relate;

using testing::add_member;
using testing::named;
using testing::new_document;

class ReferenceScopeTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document("memory://scopes.sysml");
  Package& p = named<Package>(*doc, "P");
  PartDefinition& d = named<PartDefinition>(*doc, "D");
  PartDefinition& t = named<PartDefinition>(*doc, "T");
  PartUsage& x = named<PartUsage>(*doc, "x");

  void SetUp() override {
    add_member(*doc->root(), p);
    add_member(p, d);
    add_member(p, t);
    add_member(d, x, Types::FeatureMembership);
  }
};

TEST_F(ReferenceScopeTest, ScopesByKind) {
  auto& typing = relate(x, t, Types::FeatureTyping);
  auto& general = named<PartDefinition>(*doc, "G");
  add_member(p, general);
  auto& subclassification = relate(d, general, Types::Subclassification);
  auto& import = static_cast<Relationship&>(
      *testing::children(d).push_back(general, Types::NamespaceImport).relationship);
  const Relationship& x_membership = *x.owning_relationship();

  struct Case {
    const Element* element;
    ReferenceScope scope;
  };
  const std::vector<Case> cases{
      {&typing, {&d, false, 0}},             // x : T resolves from x's namespace D outward
      {&subclassification, {&p, false, 0}},  // D :> G resolves around D
      {&import, {&d, false, 0}},
      {&x_membership, {&d, false, 0}},
      {&d, {&d, false, 0}},  // a namespace is its own scope
      {&p, {&p, false, 0}},
  };
  for (const auto& [element, scope] : cases) {
    EXPECT_EQ(reference_scope(*element), scope) << element_path(*element);
    EXPECT_EQ(linker_reference_scope(*element), scope) << element_path(*element);
  }
  EXPECT_EQ(enclosing_namespace(x), &d);
  EXPECT_EQ(enclosing_namespace(*doc->root()), nullptr);
  EXPECT_EQ(outer_reference_scope(d), &p);
  EXPECT_EQ(element_scope(*doc->root()), ReferenceScope{});
  EXPECT_FALSE(ReferenceScope{}.is_given());
}

TEST_F(ReferenceScopeTest, FeatureChainStepsResolveAmongTheMembersOfThePreviousStep) {
  auto& a = named<PartUsage>(*doc, "a");
  auto& b = named<PartUsage>(*doc, "b");
  auto& c = named<PartUsage>(*doc, "c");
  auto& chain = doc->create<PartUsage>();
  add_member(d, chain, Types::FeatureMembership);
  RelatedElementsAdapter<Type::TypeRelationshipsContainer> rows{chain, chain.type_relationships_container()};
  auto* first = rows.push_back(a, Types::FeatureChaining).relationship;
  auto* second = rows.push_back(b, Types::FeatureChaining).relationship;
  auto* third = rows.push_back(c, Types::FeatureChaining).relationship;
  EXPECT_EQ(reference_scope(*first), (ReferenceScope{&d, false, 0}));
  EXPECT_EQ(reference_scope(*second), (ReferenceScope{&a, true, 0}));
  EXPECT_EQ(reference_scope(*third), (ReferenceScope{&b, true, 0}));
}

TEST_F(ReferenceScopeTest, TransitionSourcesResolveOutsideTheTransitionForTheLinker) {
  auto& state = named<StateDefinition>(*doc, "S");
  add_member(p, state);
  auto& transition = doc->create<TransitionUsage>();
  add_member(state, transition, Types::FeatureMembership);
  auto& source = add_member(transition, named<ReferenceUsage>(*doc, "src"), Types::Membership);
  transition.set_source_member(&source);
  EXPECT_EQ(linker_reference_scope(source), (ReferenceScope{&state, false, 0}));
  EXPECT_EQ(reference_scope(source), (ReferenceScope{&transition, false, 0}));
}

TEST_F(ReferenceScopeTest, ArgumentsOfInstantiationsResolveAmongTheirMembers) {
  auto& invocation = doc->create<InvocationExpression>();
  add_member(d, invocation, Types::FeatureMembership);
  auto& argument = named<Feature>(*doc, "arg");
  add_member(invocation, argument, Types::ParameterMembership);
  auto& redefined = named<Feature>(*doc, "param");
  auto& redefinition = relate(argument, redefined, Types::Redefinition);
  EXPECT_TRUE(opens_arguments(invocation));
  EXPECT_FALSE(opens_arguments(d));
  EXPECT_EQ(reference_scope(redefinition), (ReferenceScope{&invocation, true, 0}));
  // Resolution moves out of the invocation to the namespace that holds it.
  EXPECT_EQ(element_scope(argument), (ReferenceScope{&d, false, 0}));
}

// Elements that are detached from every namespace have empty scopes instead of failing.
TEST_F(ReferenceScopeTest, DetachedElementsHaveEmptyScopes) {
  auto& value = doc->create<FeatureValue>();
  EXPECT_EQ(element_scope(value), ReferenceScope{});
  EXPECT_EQ(reference_scope(value), ReferenceScope{});

  auto& reference = doc->create<FeatureReferenceExpression>();
  auto& body = doc->create<Expression>();
  add_member(reference, body);
  EXPECT_EQ(outer_reference_scope(body), nullptr);
}

// The scope at a text position comes from the innermost syntax node that was built into an element.
TEST_F(ReferenceScopeTest, ScopeAtATextPosition) {
  const std::string_view text = "package P { part def D { attribute x; } }";
  EXPECT_EQ(reference_scope_at(*doc, 0), nullptr);  // not parsed

  tree_sitter::Parser parser;
  ASSERT_TRUE(parser.set_language(tree_sitter::LanguageRef(tree_sitter_sysml())));
  doc->emplace_parse_result().tree = parser.parse_string(text);
  const tree_sitter::Node root = doc->cst()->root_node();
  auto leaf_at = [&](std::string_view needle) {
    const auto offset = static_cast<std::uint32_t>(text.find(needle));
    return *root.descendant_for_byte_range(offset, offset);
  };
  const auto offset_of = [&](std::string_view needle) {
    return static_cast<std::uint32_t>(text.find(needle));
  };

  // Nothing built from the syntax yet.
  EXPECT_EQ(reference_scope_at(*doc, offset_of("x;")), nullptr);

  doc->root()->set_cst_node(root);
  EXPECT_EQ(reference_scope_at(*doc, offset_of("package")), doc->root());

  d.set_cst_node(*leaf_at("D").parent());
  EXPECT_EQ(reference_scope_at(*doc, offset_of("D {")), &d);

  // A membership is no namespace: its outer scope, the namespace it belongs to, is taken.
  auto& attribute = named<AttributeUsage>(*doc, "y");
  Membership& membership = add_member(d, attribute, Types::FeatureMembership);
  const tree_sitter::Node x = leaf_at("x;");
  membership.set_cst_node(*x.parent());
  EXPECT_EQ(reference_scope_at(*doc, offset_of("x;")), &d);

  // An element without an outer scope lets the walk go on upwards.
  auto& orphan = doc->create<Comment>();
  orphan.set_cst_node(x);
  EXPECT_EQ(reference_scope_at(*doc, offset_of("x;")), &d);
}

}  // namespace
}  // namespace norvex::sysml

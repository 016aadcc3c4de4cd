#include <gtest/gtest.h>

#include "sysml.model/element_paths.hpp"
#include "sysml.model/reference_scope.hpp"
#include "sysml.model/tests/path_fixture.hpp"

namespace norvex::sysml {
namespace {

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

  Relationship& relate(Type& specific, Type& general, Types kind) {
    RelatedElementsAdapter<Type::HeritageContainer> heritage{specific, specific.heritage_container()};
    return static_cast<Relationship&>(*heritage.push_back(general, kind).relationship);
  }
};

TEST_F(ReferenceScopeTest, ScopesByKind) {
  auto& typing = relate(x, t, Types::FeatureTyping);
  auto& general = named<PartDefinition>(*doc, "G");
  add_member(p, general);
  auto& subclassification = relate(d, general, Types::Subclassification);
  auto& import = static_cast<Relationship&>(*testing::children(d).push_back(general, Types::NamespaceImport).relationship);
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
      {&d, {&d, false, 0}},                   // a namespace is its own scope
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

}  // namespace
}  // namespace norvex::sysml

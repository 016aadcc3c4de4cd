// The semantic worker over models built from text: implicit supertypes from the standard library, the
// order that lets references see inherited members, reruns, stops and invalidation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sysml.sema/analysis.hpp"
#include "sysml.sema/tests/sema_fixture.hpp"

namespace norvex::sysml::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(StandardLibrary, AnalysesAsOneBatchWithoutSupertypeOrInternalErrors) {
  const Library& lib = library();
  EXPECT_THAT(lib.syntax.diagnostics(), IsEmpty());
  ASSERT_TRUE(lib.cache->all_complete());
  for (const auto& line : lib.diagnostics) {
    EXPECT_EQ(line.find("implicit-supertype"), std::string::npos) << line;
    EXPECT_EQ(line.find("internal-error"), std::string::npos) << line;
  }
  // Every element of the library has been handled.
  std::size_t unhandled = 0;
  for (const auto& document : lib.documents)
    for (std::size_t id = 0; id < metaclass_count; ++id)
      for (Element* element : document->elements_of_type(static_cast<Types>(id)))
        unhandled += element->sema_state() < SemaState::resolved ? 1 : 0;
  EXPECT_EQ(unhandled, 0u);
}

struct SupertypeCase {
  const char* name;
  const char* text;
  const char* element;
  std::vector<std::string> supertypes;
};

class ImplicitSupertypes : public SemaTest, public ::testing::WithParamInterface<SupertypeCase> {};

TEST_P(ImplicitSupertypes, AreTheLibraryElementsTheTablesName) {
  const SupertypeCase& c = GetParam();
  auto& document = add("file:///s.sysml", c.text);
  EXPECT_THAT(analyse(), IsEmpty());
  EXPECT_EQ(implied_supertypes(find(document, c.element)), c.supertypes);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, ImplicitSupertypes,
    ::testing::Values(
        SupertypeCase{"PartUsage", "package P { part p; }", "P::p", {"Subsetting Parts::parts"}},
        SupertypeCase{"CompositePartInPartDefinition",
                      "package P { part def D { part p; } }",
                      "P::D::p",
                      {"Subsetting Items::Item::subparts"}},
        SupertypeCase{
            "PartDefinition", "package P { part def D; }", "P::D", {"Subclassification Parts::Part"}},
        SupertypeCase{"CompositeActionInActionDefinition",
                      "package P { action def A { action a; } }",
                      "P::A::a",
                      {"Subsetting Actions::Action::subactions"}},
        SupertypeCase{
            "AttributeUsage", "package P { attribute a; }", "P::a", {"Subsetting Base::dataValues"}},
        SupertypeCase{"ExplicitSupertypeAlreadySpecializingTheLibrary",
                      "package P { part p :> Parts::parts; }",
                      "P::p",
                      {}},
        SupertypeCase{"IndividualOccurrenceDefinition",
                      "package P { individual occurrence def O; }",
                      "P::O",
                      {"Subclassification Occurrences::Life"}},
        SupertypeCase{"KerMLFeature",
                      "package P { part def D { attribute x; } }",
                      "P::D::x",
                      {"Subsetting Base::dataValues"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SemaTest, AFlowEndHasNoImplicitSupertypeOnlyTheRedefinitionsOfItsEndAndTransferEnd) {
  auto& document =
      add("file:///f.sysml", "package P { part def D { port p; } part d : D; flow f from d.p to d.p; }");
  EXPECT_THAT(analyse(), IsEmpty());
  auto* flow = find(document, "P::f");
  ASSERT_NE(flow, nullptr);
  const auto ends = connector_ends(flow->cast<ConnectorAsUsage>());
  ASSERT_EQ(ends.size(), 2u);
  std::vector<std::string> implied;
  for (Element* end : ends.end_features()) {
    EXPECT_EQ(end->type_id(), Types::FlowEnd);
    for (auto& line : implied_supertypes(end)) implied.push_back(std::move(line));
  }
  EXPECT_THAT(implied, ElementsAre("Redefinition Flows::flows::source",
                                   "Redefinition Transfers::Transfer::source::sourceOutput",
                                   "Redefinition Flows::flows::target",
                                   "Redefinition Transfers::Transfer::target::targetInput"));
  EXPECT_THAT(implied_supertypes(flow), ElementsAre("Subsetting Flows::flows"));
}

TEST_F(SemaTest, InheritedMembersOfALaterTypeAreFoundThroughImpliedSupertypes) {
  // `p.subparts` needs the implied supertype Parts::Part of D before the chain's second name is looked up;
  // `start` is inherited from Occurrences::Occurrence, reached only through implied supertypes.
  auto& document = add("file:///o.sysml",
                       "package P {\n"
                       "  part q : D { :>> mass; }\n"
                       "  part def D { attribute mass; }\n"
                       "  part r : D { ref :>> self; }\n"
                       "}\n");
  EXPECT_THAT(analyse(), IsEmpty());
  EXPECT_THAT(outcomes(document),
              ElementsAre("D -> P::D", "mass -> P::D::mass", "D -> P::D", "self -> Parts::Part::self"));
}

TEST_F(SemaTest, AnAnonymousRedefiningFeatureTakesTheRedefinedNames) {
  auto& document = add("file:///n.sysml",
                       "package P { part def A { part <w> wheel; } part def B :> A { part :>> wheel; } }");
  EXPECT_THAT(analyse(), IsEmpty());
  auto* b = find(document, "P::B");
  ASSERT_NE(b, nullptr);
  auto* wheel = find(document, "P::B::wheel");
  ASSERT_NE(wheel, nullptr);
  EXPECT_FALSE(wheel->declared_name());
  EXPECT_EQ(wheel->short_name()->view(), "w");
  // The redefined name is recorded with the type that owns the redefined feature.
  const auto* table = b->cast<Type>().redefined_names_if_any();
  ASSERT_NE(table, nullptr);
  std::vector<std::string> entries;
  for (const auto& [name, owner] : table->entries)
    entries.push_back(fmt::format("{} {}", name.view(), element_path(*owner)));
  EXPECT_THAT(entries, ElementsAre("w P::A", "wheel P::A"));
}

TEST_F(SemaTest, ParametersRedefineTheirGeneralsByPosition) {
  auto& document = add("file:///r.sysml",
                       "package P {\n"
                       "  action def A { in a1; in a2; in a3; }\n"
                       "  action def B :> A { in b1; in b2 :> A::a1; }\n"
                       "}\n");
  EXPECT_THAT(analyse(), IsEmpty());
  auto* b1 = find(document, "P::B::b1");
  auto* b2 = find(document, "P::B::b2");
  ASSERT_NE(b1, nullptr);
  ASSERT_NE(b2, nullptr);
  EXPECT_THAT(implied_supertypes(b1), ElementsAre("Redefinition P::A::a1"));
  // A subsetting is no redefinition: b2 still takes the second position.
  EXPECT_THAT(implied_supertypes(b2), ElementsAre("Redefinition P::A::a2"));
}

TEST_F(SemaTest, ASecondRunChangesNothingAndReportsNothing) {
  auto& document = add("file:///a.sysml", "package P { part def D { part p; } part d : D; part e :> d; }");
  EXPECT_THAT(analyse(), IsEmpty());
  const std::string first = dump(document);
  EXPECT_THAT(analyse(), IsEmpty());
  EXPECT_EQ(dump(document), first);
}

TEST_F(SemaTest, InvalidationLeavesNoImpliedRelationshipAndAnalysingAgainGivesTheSameDump) {
  auto& document =
      add("file:///i.sysml",
          "package P { part def A { part <w> wheel; } part def B :> A { part :>> wheel; } part b : B; }");
  EXPECT_THAT(analyse(), IsEmpty());
  const std::string analysed = dump(document);
  const auto links = outcomes(document);

  std::vector<std::string> reports;
  sema::invalidate_document(document, [&](Relationship& r, const UnexpectedDifferentReference&) {
    reports.push_back(element_path(r));
  });
  EXPECT_THAT(reports, IsEmpty());
  EXPECT_EQ(document.build_state(), BuildState::Indexed);
  for (std::size_t id = 0; id < metaclass_count; ++id)
    for (Element* element : document.elements_of_type(static_cast<Types>(id))) {
      EXPECT_EQ(element->sema_state(), SemaState::none) << element_path(*element);
      if (element->is(Types::Relationship))
        EXPECT_FALSE(element->flag(flags::implied)) << element_path(*element);
    }
  EXPECT_EQ(find(document, "P::B::wheel"), nullptr);  // its implied name is gone
  for (const auto& line : outcomes(document)) EXPECT_TRUE(line.ends_with("not attempted")) << line;

  EXPECT_THAT(analyse(), IsEmpty());
  EXPECT_EQ(dump(document), analysed);
  EXPECT_EQ(outcomes(document), links);
}

TEST_F(SemaTest, AStoppedRunLeavesNothingActiveAndARerunEqualsAnUninterruptedRun) {
  constexpr std::string_view text =
      "package P { part def A { part <w> wheel; attribute m; } part def B :> A { part :>> wheel; }\n"
      "  part b : B { attribute :>> m; } action def X { action y; } }";
  auto& stopped = add("file:///s.sysml", text);
  std::stop_source source;
  source.request_stop();
  EXPECT_THAT(analyse({&documents[0], 1}, source.get_token()), IsEmpty());
  std::size_t active = 0;
  std::size_t handled = 0;
  for (std::size_t id = 0; id < metaclass_count; ++id)
    for (Element* element : stopped.elements_of_type(static_cast<Types>(id))) {
      active += element->sema_state() == SemaState::active ? 1 : 0;
      handled += element->sema_state() >= SemaState::resolved ? 1 : 0;
    }
  EXPECT_EQ(active, 0u);
  EXPECT_GT(handled, 0u);  // the first ten items ran
  EXPECT_THAT(analyse({&documents[0], 1}), IsEmpty());
  const std::string rerun = dump(stopped);
  const auto rerun_links = outcomes(stopped);

  auto& whole = add("file:///w.sysml", text);
  EXPECT_THAT(analyse({&documents[1], 1}), IsEmpty());
  EXPECT_EQ(dump(whole), rerun);
  EXPECT_EQ(outcomes(whole), rerun_links);
}

TEST_F(SemaTest, ThePipelinesAnalysisFromTheFactoryAnalysesAndInvalidates) {
  auto& document = add("file:///a.sysml", "package P { part def D { part p; } part d : D; }");
  std::unique_ptr<SemanticAnalysis> analysis = worker_analysis()(index, cache);
  SemaDiagnostics diagnostics;
  analysis->resolve(documents, diagnostics.reporter(), {});
  EXPECT_THAT(diagnostics.lines, IsEmpty());
  EXPECT_THAT(implied_supertypes(find(document, "P::D::p")), ElementsAre("Subsetting Items::Item::subparts"));
  const std::string analysed = dump(document);
  analysis->invalidate(document);
  EXPECT_THAT(implied_supertypes(find(document, "P::D::p")), IsEmpty());
  EXPECT_THAT(outcomes(document), ElementsAre("D not attempted"));
  analysis->resolve(documents, diagnostics.reporter(), {});
  EXPECT_EQ(dump(document), analysed);
}

TEST_F(SemaTest, AnEmptyBatchDoesNothing) { EXPECT_THAT(analyse(), IsEmpty()); }

TEST_F(SemaTest, ReferencesThatCannotBeFoundAreReferenceErrors) {
  add("file:///e.sysml", "package P { part p : Missing; }");
  EXPECT_THAT(analyse(), ElementsAre("0:1:22 reference-error: No Type named 'Missing' found."));
}

TEST_F(SemaTest, ACycleOfSupertypesEnds) {
  auto& document = add("file:///c.sysml", "package P { part def A :> B; part def B :> A; }");
  EXPECT_THAT(analyse(), IsEmpty());
  EXPECT_THAT(outcomes(document), ElementsAre("B -> P::B", "A -> P::A"));
}

// A recheck: `B` and `U` are reset while `M` keeps its analysis and its link to `B::Base`. `w` is found
// from `U` through `M::Mid` and `B::Base`, whose own supertype is linked again only when `B` is handled;
// whichever of `U` and `B` comes first, the lookup waits for it.
class RecheckThroughAnUnchangedDocument : public SemaTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RecheckThroughAnUnchangedDocument, FindsTheInheritedNameInEitherOrder) {
  auto& base = add("file:///b.sysml", "package B { item def Root { attribute w; } item def Base :> Root; }");
  add("file:///m.sysml", "package M { item def Mid :> B::Base; }");
  auto& user = add("file:///u.sysml", "package U { item def X :> M::Mid { attribute q :> w; } }");
  EXPECT_THAT(analyse(), IsEmpty());
  const auto links = outcomes(user);
  EXPECT_THAT(links, ElementsAre("M::Mid -> M::Mid", "w -> B::Root::w"));
  for (SysMLDocument* reset : {&base, &user})
    sema::invalidate_document(*reset, [](Relationship&, const UnexpectedDifferentReference&) {});
  const bool user_first = GetParam();
  const std::vector<Ref<SysMLDocument>> batch =
      user_first ? std::vector<Ref<SysMLDocument>>{documents[2], documents[0]}
                 : std::vector<Ref<SysMLDocument>>{documents[0], documents[2]};
  EXPECT_THAT(analyse(batch), IsEmpty());
  EXPECT_EQ(outcomes(user), links);
}

INSTANTIATE_TEST_SUITE_P(Orders, RecheckThroughAnUnchangedDocument, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "UserFirst" : "BaseFirst"; });

// A feature chain is reported once, at the link that names nothing: the links after it have nothing to be
// looked up in.
TEST_F(SemaTest, ABrokenFeatureChainIsReportedOnceWhereItBreaks) {
  add("file:///c.sysml",
      "part def A { attribute a : A; } part y : A;\n"
      "attribute x = nowhere.a.a.a;\n"
      "attribute w = y.a.b.a.a;\n");
  EXPECT_THAT(analyse(), ElementsAre("0:2:15 reference-error: No Feature named 'nowhere' found.",
                                     "0:3:19 reference-error: No Feature named 'b' found."));
}

// A lookup that fails only because the elements it passes through are not handled yet is repeated
// after them, and reported once when it still fails.
TEST_F(SemaTest, AFailedLookupThroughUnhandledElementsIsReportedOnce) {
  add("file:///b.sysml", "package B { item def Root { attribute w; } item def Base :> Root; }");
  add("file:///m.sysml", "package M { item def Mid :> B::Base; }");
  add("file:///u.sysml", "package U { item def X :> M::Mid { attribute q :> nowhere; } }");
  EXPECT_THAT(analyse(), ElementsAre("2:1:51 reference-error: No Feature named 'nowhere' found."));
  for (std::size_t i : {0, 2})
    sema::invalidate_document(*documents[i], [](Relationship&, const UnexpectedDifferentReference&) {});
  EXPECT_THAT(analyse(std::vector<Ref<SysMLDocument>>{documents[2], documents[0]}),
              ElementsAre("0:1:51 reference-error: No Feature named 'nowhere' found."));
}

}  // namespace
}  // namespace norvex::sysml::testing

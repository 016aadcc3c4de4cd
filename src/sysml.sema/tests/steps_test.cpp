// The steps one element at a time: the diagnostics of implicit specializations, the redundancy drop, the
// resets, the evaluation trace and the one-shot build.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "sysml.sema/implicit_specializations.hpp"
#include "sysml.sema/implied.hpp"
#include "sysml.sema/tests/sema_fixture.hpp"

namespace norvex::sysml::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using K = stdlib::ImplicitSpecializationKind;

// Documents analysed with a library of the test's own making (or none).
class OwnLibraryTest : public norvex::testing::ContractCapture {
 protected:
  SysMLDocument& add(std::string_view url, std::string_view text, DocumentTier tier = DocumentTier::Project) {
    documents.push_back(build_document(url, text, tier));
    index->insert(*documents.back());
    return *documents.back();
  }
  std::vector<std::string> analyse() {
    cache = std::make_shared<stdlib::Cached>(*index);
    Linker linker(index, cache);
    SemaDiagnostics diagnostics;
    std::vector<Ref<BasicDocument>> batch(documents.begin(), documents.end());
    AstWorker().resolve(ResolveContext{&linker, cache.get(), diagnostics.reporter()}, batch);
    return diagnostics.lines;
  }
  void TearDown() override {
    index->clear();
    cache.reset();
    untie(documents);
    ContractCapture::TearDown();
  }

  std::shared_ptr<StaticIndex> index = std::make_shared<StaticIndex>();
  std::shared_ptr<stdlib::Cached> cache;
  std::vector<Ref<SysMLDocument>> documents;
};

TEST_F(OwnLibraryTest, WithoutALibraryEveryKeyIsReportedAndOnlyDeclaredRelationshipsStay) {
  auto& document = add("file:///p.sysml", "package P { part def D; part p : D; }");
  EXPECT_THAT(analyse(),
              ElementsAre("0:1:13 implicit-supertype: Could not find implicit supertype PartDefinition.base "
                          "('Parts'::'Part') - no standard library found.",
                          "0:1:25 implicit-supertype: Could not find implicit supertype PartUsage.base "
                          "('Parts'::'parts') - no standard library found."));
  EXPECT_THAT(implied_supertypes(find(document, "P::p")), IsEmpty());
  EXPECT_THAT(outcomes(document), ElementsAre("D -> P::D"));
}

TEST_F(OwnLibraryTest, ALibraryWithoutTheElementIsInvalidAndItsTopLevelElementIsShown) {
  add("file:///parts.sysml", "package Parts;", DocumentTier::StandardLibrary);
  add("file:///p.sysml", "package P { part p; }");
  const auto lines = analyse();
  ASSERT_THAT(lines, ::testing::Contains("1:1:13 implicit-supertype: Could not find implicit supertype "
                                         "PartUsage.base ('Parts'::'parts') - invalid standard library. "
                                         "[Top-level element declared here]"));
}

TEST_F(OwnLibraryTest, TwoTopLevelElementsOfTheFirstNameAreAmbiguous) {
  add("file:///a.sysml", "package Parts;", DocumentTier::StandardLibrary);
  add("file:///b.sysml", "package Parts;", DocumentTier::StandardLibrary);
  add("file:///p.sysml", "package P { part p; }");
  EXPECT_THAT(analyse(), ::testing::Contains("2:1:13 implicit-supertype: Could not find implicit supertype "
                                             "PartUsage.base ('Parts'::'parts') - multiple ambiguous "
                                             "top-level elements found. [Top-level element declared here] "
                                             "[Top-level element declared here]"));
}

class KeysTest : public SemaTest {
 protected:
  std::vector<std::string> add_keys(Element* element, std::initializer_list<sema::ImplicitKey> keys) {
    SemaDiagnostics diagnostics;
    sema::SemaContext context;
    context.cache = cache.get();
    context.index = index.get();
    context.reporter = diagnostics.reporter();
    context.document_index = 0;
    std::vector<sema::ImplicitKey> list(keys);
    sema::add_implicit_specializations(element->cast<Type>(), list, context);
    return diagnostics.lines;
  }
};

TEST_F(KeysTest, AKindWithoutATableEntryIsAnInternalErrorAndIsSkipped) {
  auto& document = add("file:///k.kerml", "package P { feature f; }");
  Element* f = find(document, "P::f");
  ASSERT_NE(f, nullptr);
  EXPECT_THAT(add_keys(f, {K::subaction, K::base}),
              ElementsAre("0:1:13 internal-error: Feature.subaction has no implicit supertype assigned."));
  EXPECT_THAT(implied_supertypes(f), ElementsAre("Subsetting Base::things"));
}

TEST_F(KeysTest, AnOverriddenRelationshipThatDoesNotFitTheLibraryElementIsInvalid) {
  auto& document = add("file:///k.sysml", "package P { part p; }");
  Element* p = find(document, "P::p");
  ASSERT_NE(p, nullptr);
  EXPECT_THAT(add_keys(p, {sema::ImplicitKey(K::base, static_cast<std::uint8_t>(Types::Subclassification))}),
              ElementsAre("0:1:13 implicit-supertype: Invalid implicit supertype PartUsage.base, expected "
                          "Classifier but got PartUsage ('Parts'::'parts')."));
  EXPECT_THAT(implied_supertypes(p), IsEmpty());
}

TEST_F(KeysTest, ASupertypeThatAnotherChosenOneSpecializesIsDropped) {
  auto& document = add("file:///k.sysml", "package P { action def A { action a; } }");
  Element* a = find(document, "P::A::a");
  ASSERT_NE(a, nullptr);
  // Actions::actions and Performances::Performance::subperformances generalize Actions::Action::subactions.
  EXPECT_THAT(add_keys(a, {K::base, K::subaction, K::subperformance}), IsEmpty());
  EXPECT_THAT(implied_supertypes(a), ElementsAre("Subsetting Actions::Action::subactions"));
  // A second call adds nothing: the type already specializes the element.
  EXPECT_THAT(add_keys(a, {K::subaction}), IsEmpty());
  EXPECT_THAT(implied_supertypes(a), ElementsAre("Subsetting Actions::Action::subactions"));
}

TEST_F(SemaTest, KeyListsFollowTheElementsSituation) {
  auto& document = add("file:///k.sysml",
                       "package P {\n"
                       "  part def D { part p; ref part r; port q; }\n"
                       "  action def A { action a; }\n"
                       "  individual part def I;\n"
                       "  part x;\n"
                       "  state def S { state s1; }\n"
                       "  state def Q parallel { state q1; }\n"
                       "  calc def C { calc c1; }\n"
                       "}\n");
  auto keys = [&](std::string_view path) {
    std::vector<std::string> out;
    const sema::ImplicitKeys list = sema::implicit_specialization_keys(find(document, path)->cast<Type>());
    for (auto key : list.keys()) out.emplace_back(stdlib::kind_name(key.kind()));
    return out;
  };
  EXPECT_THAT(keys("P::D::p"), ElementsAre("subitem"));
  EXPECT_THAT(keys("P::D::r"), ElementsAre("base"));
  EXPECT_THAT(keys("P::D::q"), ElementsAre("owned_port"));
  EXPECT_THAT(keys("P::A::a"), ElementsAre("base", "subaction", "subperformance"));
  EXPECT_THAT(keys("P::I"), ElementsAre("base", "life"));
  EXPECT_THAT(keys("P::x"), ElementsAre("base"));
  EXPECT_THAT(keys("P::S::s1"), ElementsAre("base", "exclusive_state", "subperformance"));
  EXPECT_THAT(keys("P::Q::q1"), ElementsAre("base", "substate", "subperformance"));
  EXPECT_THAT(keys("P::C::c1"), ElementsAre("base", "subcalculation", "subperformance"));
}

TEST_F(SemaTest, ResettingAnElementTwiceEqualsResettingItOnce) {
  auto& document = add("file:///r.sysml",
                       "package P { part def A { part <w> wheel; } part def B :> A { part :>> wheel; } }");
  EXPECT_THAT(analyse(), IsEmpty());
  Element* wheel = find(document, "P::B::wheel");
  ASSERT_NE(wheel, nullptr);
  Element* b = find(document, "P::B");
  sema::reset_element(*wheel);
  const std::string once = dump(document);
  sema::reset_element(*wheel);
  EXPECT_EQ(dump(document), once);
  EXPECT_EQ(wheel->sema_state(), SemaState::none);
  EXPECT_FALSE(wheel->name());
  EXPECT_FALSE(wheel->short_name());
  EXPECT_THAT(implied_supertypes(wheel), IsEmpty());
  // A named feature keeps its declared name.
  Element* a_wheel = find(document, "P::A::wheel");
  ASSERT_NE(a_wheel, nullptr);
  sema::reset_element(*a_wheel);
  EXPECT_EQ(a_wheel->name()->view(), "wheel");
  // The type's redefined-names table is emptied, not dropped.
  sema::reset_element(*b);
  ASSERT_NE(b->cast<Type>().redefined_names_if_any(), nullptr);
  EXPECT_THAT(b->cast<Type>().redefined_names_if_any()->entries, IsEmpty());
}

// The two ways of marking a relationship as made by analysis: both mark it implied and record the names
// a Redefinition hides; the plain one also makes it resolved and sets the marker validation reads, the
// one with a flag makes it resolved only when asked and leaves the marker alone.
TEST_F(SemaTest, MarkingARelationshipImplied) {
  auto& document =
      add("file:///m.sysml", "package P { part def A { part w; } part def B :> A { part v :>> w; } }");
  EXPECT_THAT(analyse(), IsEmpty());
  auto& b = find(document, "P::B")->cast<Type>();
  auto& v = find(document, "P::B::v")->cast<Feature>();
  Redefinition* redefinition = nullptr;
  const auto& heritage = v.heritage_container();
  for (std::size_t i = 0; i < heritage.size() && redefinition == nullptr; ++i)
    redefinition = heritage.relationships()[i]->try_cast<Redefinition>();
  ASSERT_NE(redefinition, nullptr);
  struct Case {
    std::optional<bool> resolved;  // none: the plain overload
    SemaState state;
    bool marker;
  };
  for (const Case& c : {Case{std::nullopt, SemaState::resolved, true}, Case{true, SemaState::resolved, false},
                        Case{false, SemaState::none, false}}) {
    redefinition->set_implied(false);
    redefinition->set_sema_state(SemaState::none);
    redefinition->set_is_ignored(false);
    b.redefined_names().entries.clear();
    if (c.resolved)
      sema::mark_implied(*redefinition, *c.resolved);
    else
      sema::mark_implied(*redefinition);
    const std::string which = c.resolved ? fmt::format("flag {}", *c.resolved) : "plain";
    EXPECT_TRUE(redefinition->is_implied()) << which;
    EXPECT_EQ(redefinition->sema_state(), c.state) << which;
    EXPECT_EQ(redefinition->is_ignored(), c.marker) << which;
    ASSERT_EQ(b.redefined_names().entries.size(), 1u) << which;
    EXPECT_EQ(b.redefined_names().entries[0].first.view(), "w") << which;
    EXPECT_EQ(b.redefined_names().entries[0].second, find(document, "P::A")) << which;
  }
}

TEST_F(SemaTest, AMultiplicityRangeResetHasNoCachedBounds) {
  auto& document = add("file:///m.sysml", "package P { part p[2..5]; }");
  EXPECT_THAT(analyse(), IsEmpty());
  Element* p = find(document, "P::p");
  ASSERT_NE(p, nullptr);
  auto* range = declared_multiplicity(p->cast<Type>());
  ASSERT_NE(range, nullptr);
  range->set_cached_bounds(2, 6);
  sema::reset_element(*range);
  EXPECT_FALSE(range->has_cached_bounds());
  EXPECT_EQ(range->cached_lower_bound(), 0);
  EXPECT_EQ(range->cached_upper_bound(), std::nullopt);
}

TEST_F(SemaTest, AnEvaluationTraceIsLocatedAtTheFirstElementWithOneEntryPerFurtherElement) {
  auto& document = add("file:///t.sysml", "package P {\n  part a;\n  part b;\n  part c;\n}\n");
  std::vector<Element*> stack{find(document, "P::a"), find(document, "P::b"), find(document, "P::c")};
  std::vector<Diagnostic> out;
  const SemaReporter reporter{
      &out, [](void* data, std::uint32_t, DiagnosticArgs& args, fmt::string_view format,
               fmt::format_args arguments) {
        static_cast<std::vector<Diagnostic>*>(data)->push_back(args.to_diagnostic(format, arguments));
      }};
  DiagnosticArgs args;
  args.code = std::string_view("type-error");
  const std::string text = "x";
  report_with_evaluation_trace(reporter, 0, stack, args, "Bad {}", fmt::make_format_args(text));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(describe(out[0]), "2:3 type-error: Bad x");
  ASSERT_EQ(out[0].related_information.size(), 2u);
  EXPECT_EQ(out[0].related_information[0].message, "#1 Evaluating P::b");
  EXPECT_EQ(out[0].related_information[0].segment.range.start.line, 2u);
  EXPECT_EQ(out[0].related_information[1].message, "#2 Evaluating P::c");
  EXPECT_EQ(out[0].related_information[1].segment.range.start.line, 3u);
  EXPECT_EQ(out[0].related_information[1].uri.buffer(), "file:///t.sysml");
}

struct OneShotCase {
  const char* name;
  const char* text;
  BuildState state;
  bool success;
  std::vector<std::string> diagnostics;
};

class OneShot : public ::testing::TestWithParam<OneShotCase> {};

TEST_P(OneShot, BuildsLinksAndAnalysesOnlyCleanText) {
  const OneShotCase& c = GetParam();
  BuildFromTextOptions options;
  options.index = library().index;
  options.cache = library().cache;
  auto result = build_from_text(options, c.text);
  ASSERT_TRUE(result.document);
  EXPECT_EQ(result.document->build_state(), c.state);
  EXPECT_EQ(result.success, c.success);
  std::vector<std::string> lines;
  for (const auto& diagnostic : result.diagnostics) lines.push_back(describe(diagnostic));
  EXPECT_EQ(lines, c.diagnostics);
  if (c.success)
    EXPECT_THAT(implied_supertypes(find(*result.document, "P::p")), ElementsAre("Subsetting Parts::parts"));
  untie({result.document}, library().documents);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OneShot,
    ::testing::Values(OneShotCase{"Clean", "package P { part p; }", BuildState::Built, true, {}},
                      OneShotCase{"SyntaxError",
                                  "package P { part p }",
                                  BuildState::Parsed,
                                  false,
                                  {"1:20 parsing-error: Expected a token. Did you forget ';'?"}},
                      OneShotCase{"LinkError",
                                  "package P { part p : Nowhere; }",
                                  BuildState::Built,
                                  false,
                                  {"1:22 reference-error: No Type named 'Nowhere' found."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OneShotOptions, AnIndexAndACacheAreRequired) {
  EXPECT_THROW(build_from_text({}, "package P;"), std::invalid_argument);
}

}  // namespace
}  // namespace norvex::sysml::testing

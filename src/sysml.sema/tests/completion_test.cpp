// The completion and usage steps over models built from text: each case analyses a small model, compares
// the dump of the element it is about, then invalidates the document, analyses it again and expects the
// same dump. Multiplicity bounds, semantic metadata and redefinition targets are read through the model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sysml.sema/redefinition_targets.hpp"
#include "sysml.sema/tests/sema_fixture.hpp"

namespace norvex::sysml::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct DumpCase {
  const char* name;
  const char* text;
  const char* element;
  const char* dump;
  bool kerml = false;
};

class CompletionDumps : public SemaTest, public ::testing::WithParamInterface<DumpCase> {
 protected:
  std::string dump_of(const SysMLDocument& document, const char* path) {
    const Element* element = find(document, path);
    if (element == nullptr) return "<not found>";
    return sexp(*element, SexpOptions{.indent = 1, .include_implicit = true, .print_references = true});
  }
};

TEST_P(CompletionDumps, MatchTheExpectedDumpAlsoAfterInvalidation) {
  const DumpCase& c = GetParam();
  auto& document = add(c.kerml ? "file:///c.kerml" : "file:///c.sysml", c.text);
  EXPECT_THAT(analyse(), IsEmpty());
  const std::string first = dump_of(document, c.element);
  EXPECT_EQ(first, c.dump);
  sema::invalidate_document(document, [](Relationship&, const UnexpectedDifferentReference&) {});
  EXPECT_THAT(analyse(), IsEmpty());
  EXPECT_EQ(dump_of(document, c.element), first);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CompletionDumps,
    ::testing::Values(
        DumpCase{"TransitionAfterAStateTakesItAsSource",
                 "package P { state def S { state s1; accept sig : ScalarValues::Integer then s1; } }",
                 "P::S",
                 "(StateDefinition S\n"
                 " (Subclassification to States::StateAction)\n"
                 " (FeatureMembership\n"
                 "  (StateUsage s1\n"
                 "   (Subsetting to States::StateAction::exclusiveStates)))\n"
                 " (FeatureMembership\n"
                 "  (TransitionUsage\n"
                 "   (Subsetting to States::StateAction::stateTransitions)\n"
                 "   (Membership to P::S::s1)\n"
                 "   (ParameterMembership\n"
                 "    (ReferenceUsage transitionLinkSource\n"
                 "     (Redefinition to States::StateTransitionAction::transitionLinkSource)))\n"
                 "   (ParameterMembership\n"
                 "    (ReferenceUsage sig\n"
                 "     (Subsetting\n"
                 "      (Feature\n"
                 "       (FeatureChaining to P::S::(anonymous TransitionUsage)::accepter)\n"
                 "       (FeatureChaining to P::S::(anonymous TransitionUsage)::accepter::sig)))\n"
                 "     (Redefinition to States::StateTransitionAction::payload)))\n"
                 "   (TransitionFeatureMembership\n"
                 "    (AcceptActionUsage accepter\n"
                 "     (Redefinition to Actions::TransitionAction::accepter)\n"
                 "     (ParameterMembership\n"
                 "      (ReferenceUsage sig\n"
                 "       (FeatureTyping to ScalarValues::Integer)\n"
                 "       (Subsetting to Base::dataValues)\n"
                 "       (Redefinition to Actions::AcceptMessageAction::payload)))))\n"
                 "   (OwningMembership\n"
                 "    (SuccessionAsUsage\n"
                 "     (Subsetting to Occurrences::happensBeforeLinks)\n"
                 "     (TypeFeaturing to P::S)\n"
                 "     (EndFeatureMembership\n"
                 "      (ReferenceUsage earlierOccurrence\n"
                 "       (ReferenceSubsetting to P::S::s1)\n"
                 "       (Redefinition to Occurrences::happensBeforeLinks::earlierOccurrence)))\n"
                 "     (EndFeatureMembership\n"
                 "      (ReferenceUsage laterOccurrence\n"
                 "       (ReferenceSubsetting to P::S::s1)\n"
                 "       (Redefinition to Occurrences::happensBeforeLinks::laterOccurrence)))))\n"
                 "   (FeatureMembership\n"
                 "    (ReferenceUsage transitionLink\n"
                 "     (Redefinition to TransitionPerformances::TransitionPerformance::transitionLink))))))"},
        DumpCase{"TransitionWithNothingBeforeItHasNoSource",
                 "package P { state def S { accept ScalarValues::Integer then s1; state s1; } }", "P::S",
                 "(StateDefinition S\n"
                 " (Subclassification to States::StateAction)\n"
                 " (FeatureMembership\n"
                 "  (TransitionUsage\n"
                 "   (Subsetting to Actions::Action::decisionTransitions)\n"
                 "   (ParameterMembership\n"
                 "    (ReferenceUsage transitionLinkSource\n"
                 "     (Redefinition to Actions::TransitionAction::transitionLinkSource)))\n"
                 "   (ParameterMembership\n"
                 "    (ReferenceUsage\n"
                 "     (Subsetting\n"
                 "      (Feature\n"
                 "       (FeatureChaining to P::S::(anonymous TransitionUsage)::accepter)\n"
                 "       (FeatureChaining to P::S::(anonymous TransitionUsage)::accepter::(anonymous "
                 "ReferenceUsage))))))\n"
                 "   (TransitionFeatureMembership\n"
                 "    (AcceptActionUsage accepter\n"
                 "     (Redefinition to Actions::TransitionAction::accepter)\n"
                 "     (ParameterMembership\n"
                 "      (ReferenceUsage\n"
                 "       (FeatureTyping to ScalarValues::Integer)\n"
                 "       (Subsetting to Base::dataValues)\n"
                 "       (Redefinition to Actions::AcceptMessageAction::payload)))))\n"
                 "   (OwningMembership\n"
                 "    (SuccessionAsUsage\n"
                 "     (Subsetting to Occurrences::happensBeforeLinks)\n"
                 "     (TypeFeaturing to P::S)\n"
                 "     (EndFeatureMembership\n"
                 "      (ReferenceUsage earlierOccurrence\n"
                 "       (Redefinition to Occurrences::happensBeforeLinks::earlierOccurrence)))\n"
                 "     (EndFeatureMembership\n"
                 "      (ReferenceUsage laterOccurrence\n"
                 "       (ReferenceSubsetting to P::S::s1)\n"
                 "       (Redefinition to Occurrences::happensBeforeLinks::laterOccurrence)))))\n"
                 "   (FeatureMembership\n"
                 "    (ReferenceUsage transitionLink\n"
                 "     (Redefinition to TransitionPerformances::TransitionPerformance::transitionLink)))))\n"
                 " (FeatureMembership\n"
                 "  (StateUsage s1\n"
                 "   (Subsetting to States::StateAction::exclusiveStates))))"},
        DumpCase{"ASuccessionWithoutEndsGetsTwoImpliedEnds",
                 "package P { action def A { action x; succession s; action y; } }", "P::A",
                 "(ActionDefinition A\n"
                 " (Subclassification to Actions::Action)\n"
                 " (FeatureMembership\n"
                 "  (ActionUsage x\n"
                 "   (Subsetting to Actions::Action::subactions)))\n"
                 " (FeatureMembership\n"
                 "  (SuccessionAsUsage s\n"
                 "   (Subsetting to Occurrences::happensBeforeLinks)\n"
                 "   (EndFeatureMembership\n"
                 "    (ReferenceUsage earlierOccurrence\n"
                 "     (ReferenceSubsetting to P::A::x)\n"
                 "     (Redefinition to Occurrences::happensBeforeLinks::earlierOccurrence)))\n"
                 "   (EndFeatureMembership\n"
                 "    (ReferenceUsage laterOccurrence\n"
                 "     (ReferenceSubsetting to P::A::y)\n"
                 "     (Redefinition to Occurrences::happensBeforeLinks::laterOccurrence)))))\n"
                 " (FeatureMembership\n"
                 "  (ActionUsage y\n"
                 "   (Subsetting to Actions::Action::subactions))))"},
        DumpCase{"SuccessionWithBothEndsIsUnchanged",
                 "package P { action def A { action x; succession s first x then y; action y; } }", "P::A",
                 "(ActionDefinition A\n"
                 " (Subclassification to Actions::Action)\n"
                 " (FeatureMembership\n"
                 "  (ActionUsage x\n"
                 "   (Subsetting to Actions::Action::subactions)))\n"
                 " (FeatureMembership\n"
                 "  (SuccessionAsUsage s\n"
                 "   (Subsetting to Occurrences::happensBeforeLinks)\n"
                 "   (EndFeatureMembership\n"
                 "    (ReferenceUsage earlierOccurrence\n"
                 "     (ReferenceSubsetting to P::A::x)\n"
                 "     (Redefinition to Occurrences::happensBeforeLinks::earlierOccurrence)))\n"
                 "   (EndFeatureMembership\n"
                 "    (ReferenceUsage laterOccurrence\n"
                 "     (ReferenceSubsetting to P::A::y)\n"
                 "     (Redefinition to Occurrences::happensBeforeLinks::laterOccurrence)))))\n"
                 " (FeatureMembership\n"
                 "  (ActionUsage y\n"
                 "   (Subsetting to Actions::Action::subactions))))"},
        DumpCase{"SuccessionFromADecisionAndToAMergeSpecializesTheirChains",
                 "package P { action def A { decide d; succession first d then m; merge m; } }", "P::A",
                 "(ActionDefinition A\n"
                 " (Subclassification to Actions::Action)\n"
                 " (FeatureMembership\n"
                 "  (DecisionNode d\n"
                 "   (Subsetting to Actions::Action::decisions)))\n"
                 " (FeatureMembership\n"
                 "  (SuccessionAsUsage\n"
                 "   (Subsetting to Occurrences::happensBeforeLinks)\n"
                 "   (Specialization\n"
                 "    (Feature\n"
                 "     (FeatureChaining to P::A::d)\n"
                 "     (FeatureChaining to ControlPerformances::DecisionPerformance::outgoingHBLink)))\n"
                 "   (Specialization\n"
                 "    (Feature\n"
                 "     (FeatureChaining to P::A::m)\n"
                 "     (FeatureChaining to ControlPerformances::MergePerformance::incomingHBLink)))\n"
                 "   (EndFeatureMembership\n"
                 "    (ReferenceUsage earlierOccurrence\n"
                 "     (ReferenceSubsetting to P::A::d)\n"
                 "     (Redefinition to Occurrences::happensBeforeLinks::earlierOccurrence)))\n"
                 "   (EndFeatureMembership\n"
                 "    (ReferenceUsage laterOccurrence\n"
                 "     (ReferenceSubsetting to P::A::m)\n"
                 "     (Redefinition to Occurrences::happensBeforeLinks::laterOccurrence)))))\n"
                 " (FeatureMembership\n"
                 "  (MergeNode m\n"
                 "   (Subsetting to Actions::Action::merges))))"},
        DumpCase{
            "VariantsSubsetTheirVariationUsageAndAreTypedByTheirVariationDefinition",
            "package P { variation part v { variant part a; } variation part def V { variant part b; } }",
            "P",
            "(Package P\n"
            " (OwningMembership\n"
            "  (PartUsage v\n"
            "   (Subsetting to Parts::parts)\n"
            "   (VariantMembership\n"
            "    (PartUsage a\n"
            "     (Subsetting to P::v)))))\n"
            " (OwningMembership\n"
            "  (PartDefinition V\n"
            "   (Subclassification to Parts::Part)\n"
            "   (VariantMembership\n"
            "    (PartUsage b\n"
            "     (FeatureTyping to P::V)\n"
            "     (Subsetting to Parts::parts))))))"},
        DumpCase{"TheLoopVariableSubsetsTheSequence", "package P { action def L { for i in (1, 2) { } } }",
                 "P::L",
                 "(ActionDefinition L\n"
                 " (Subclassification to Actions::Action)\n"
                 " (FeatureMembership\n"
                 "  (ForLoopActionUsage\n"
                 "   (Subsetting to Actions::Action::forLoops)\n"
                 "   (FeatureMembership\n"
                 "    (ReferenceUsage i\n"
                 "     (Redefinition to Actions::ForLoopAction::var)\n"
                 "     (Subsetting to P::L::(anonymous ForLoopActionUsage)::seq)))\n"
                 "   (ParameterMembership\n"
                 "    (ReferenceUsage seq\n"
                 "     (Redefinition to Actions::ForLoopAction::seq)\n"
                 "     (FeatureTyping to ScalarValues::Positive)\n"
                 "     (Subsetting to Base::dataValues)\n"
                 "     (FeatureValue\n"
                 "      (OperatorExpression\n"
                 "       (Subsetting to Performances::evaluations)\n"
                 "       (TypeFeaturing to P::L::(anonymous ForLoopActionUsage))\n"
                 "       (ParameterMembership\n"
                 "        (Feature\n"
                 "         (Subsetting to Base::things)\n"
                 "         (FeatureValue\n"
                 "          (LiteralInteger\n"
                 "           (Subsetting to Performances::literalIntegerEvaluations)\n"
                 "           (TypeFeaturing to P::L::(anonymous ForLoopActionUsage)::seq::(anonymous "
                 "OperatorExpression))))))\n"
                 "       (ParameterMembership\n"
                 "        (Feature\n"
                 "         (Subsetting to Base::things)\n"
                 "         (FeatureValue\n"
                 "          (LiteralInteger\n"
                 "           (Subsetting to Performances::literalIntegerEvaluations)\n"
                 "           (TypeFeaturing to P::L::(anonymous ForLoopActionUsage)::seq::(anonymous "
                 "OperatorExpression))))))))))\n"
                 "   (ParameterMembership\n"
                 "    (ActionUsage body\n"
                 "     (Redefinition to Actions::ForLoopAction::body))))))"},
        DumpCase{"CrossFeaturesOfBinaryAssociationEnds",
                 "package P { class X; class Y; assoc A { end [1] feature a : X; end [1] feature b : Y; } }",
                 "P::A",
                 "(Association A\n"
                 " (Subclassification to Links::BinaryLink)\n"
                 " (FeatureMembership\n"
                 "  (Feature a\n"
                 "   (OwningMembership\n"
                 "    (Feature\n"
                 "     (OwningMembership\n"
                 "      (MultiplicityRange\n"
                 "       (Subsetting to Base::naturals)\n"
                 "       (TypeFeaturing to P::A)\n"
                 "       (OwningMembership\n"
                 "        (LiteralInteger\n"
                 "         (Subsetting to Performances::literalIntegerEvaluations)))))\n"
                 "     (Subsetting to Base::things)\n"
                 "     (FeatureTyping to P::X)\n"
                 "     (TypeFeaturing to P::Y)))\n"
                 "   (FeatureTyping to P::X)\n"
                 "   (Redefinition to Links::BinaryLink::source)\n"
                 "   (Subsetting to Occurrences::occurrences)\n"
                 "   (CrossSubsetting\n"
                 "    (Feature\n"
                 "     (FeatureChaining to P::A::b)\n"
                 "     (FeatureChaining to P::A::a::(anonymous Feature))))))\n"
                 " (FeatureMembership\n"
                 "  (Feature b\n"
                 "   (OwningMembership\n"
                 "    (Feature\n"
                 "     (OwningMembership\n"
                 "      (MultiplicityRange\n"
                 "       (Subsetting to Base::naturals)\n"
                 "       (TypeFeaturing to P::A)\n"
                 "       (OwningMembership\n"
                 "        (LiteralInteger\n"
                 "         (Subsetting to Performances::literalIntegerEvaluations)))))\n"
                 "     (Subsetting to Base::things)\n"
                 "     (FeatureTyping to P::Y)\n"
                 "     (TypeFeaturing to P::X)))\n"
                 "   (FeatureTyping to P::Y)\n"
                 "   (Redefinition to Links::BinaryLink::target)\n"
                 "   (Subsetting to Occurrences::occurrences)\n"
                 "   (CrossSubsetting\n"
                 "    (Feature\n"
                 "     (FeatureChaining to P::A::a)\n"
                 "     (FeatureChaining to P::A::b::(anonymous Feature)))))))",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SemaTest, AnAssociationWithASingleEndReportsTheMissingOppositeEndAtTheCrossFeature) {
  add("file:///one.kerml", "package P { class X; assoc A { end [1] feature a : X; } }");
  EXPECT_THAT(analyse(), ElementsAre("0:1:36 feature-crossing-specialization: Invalid cross-feature - no "
                                     "opposite owned end feature found."));
}

TEST_F(SemaTest, MultiplicityBoundsAreEvaluatedAndDroppedByTheReset) {
  auto& document = add("file:///m.sysml", "package P { part p[5]; part q[*]; part r[2..4]; part s[1..*]; }");
  EXPECT_THAT(analyse(), IsEmpty());
  auto bounds = [&](const char* path) -> std::string {
    const auto* feature = find(document, path);
    if (feature == nullptr) return "<not found>";
    const Relationship* member = feature->cast<Type>().declared_multiplicity_member();
    const Element* target = member != nullptr ? member->target_element() : nullptr;
    const auto* range = target != nullptr ? target->try_cast<MultiplicityRange>() : nullptr;
    if (range == nullptr || !range->has_cached_bounds()) return "uncached";
    return fmt::format("{} {}", range->cached_lower_bound(),
                       range->cached_upper_bound() ? fmt::to_string(*range->cached_upper_bound()) : "*");
  };
  EXPECT_EQ(bounds("P::p"), "5 6");
  EXPECT_EQ(bounds("P::q"), "0 *");
  EXPECT_EQ(bounds("P::r"), "2 5");
  EXPECT_EQ(bounds("P::s"), "1 *");
  sema::invalidate_document(document, [](Relationship&, const UnexpectedDifferentReference&) {});
  EXPECT_EQ(bounds("P::p"), "uncached");
  EXPECT_EQ(bounds("P::q"), "uncached");
  EXPECT_THAT(analyse(), IsEmpty());
  EXPECT_EQ(bounds("P::p"), "5 6");
}

TEST_F(SemaTest, SemanticMetadataGivesItsBaseTypeAsSupertype) {
  auto& document = add("file:///meta.sysml",
                       "package P {\n"
                       "  private import CauseAndEffect::*;\n"
                       "  part a; part b;\n"
                       "  #causation connection c connect a to b;\n"
                       "  metadata def Plain;\n"
                       "  #Plain part d;\n"
                       "}\n");
  EXPECT_THAT(analyse(), IsEmpty());
  EXPECT_THAT(implied_supertypes(find(document, "P::c")),
              ::testing::Contains("Subsetting CausationConnections::causations"));
  EXPECT_THAT(implied_supertypes(find(document, "P::d")), ElementsAre("Subsetting Parts::parts"));
}

TEST_F(SemaTest, RedefinitionTargetsSkipSubsettingsAndStopAtAPlaceholder) {
  auto& document = add("file:///r.kerml",
                       "package P { class A { feature f; feature g; } class B :> A {\n"
                       "  feature x :> f redefines g;\n"
                       "  feature y redefines missing redefines f;\n"
                       "} }");
  (void)analyse();
  auto target = [&](const char* path) {
    auto found = sema::redefined_feature_of(find(document, path)->cast<Feature>());
    return found ? element_path(*found) : std::string("none");
  };
  EXPECT_EQ(target("P::B::x"), "P::A::g");
  EXPECT_EQ(target("P::B::y"), "none");
}

}  // namespace
}  // namespace norvex::sysml::testing
